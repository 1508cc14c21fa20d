#include "qm/core/net/web_url.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "qm/testing/program_run.h"

namespace qm::core::net {
namespace {

struct UrlCase {
  const char* name;
  const char* input;
  const char* href;  // nullptr: not an http(s) address
};

// Each row is also parsed by Node's URL class, a browser-grade parser of the same standard.
const UrlCase kUrlCases[] = {
    {"host_lower_cased_path_added", "https://GitHub.COM", "https://github.com/"},
    {"http_kept", "http://example.com/a?b#c", "http://example.com/a?b#c"},
    {"default_https_port_dropped", "https://example.com:443/", "https://example.com/"},
    {"default_http_port_dropped", "http://example.com:80/x", "http://example.com/x"},
    {"other_port_kept", "https://example.com:8443/x", "https://example.com:8443/x"},
    {"leading_zero_port", "https://example.com:0443/", "https://example.com/"},
    {"empty_port", "https://example.com:/", "https://example.com/"},
    {"port_too_large", "https://example.com:65536/", nullptr},
    {"port_not_digits", "https://example.com:8a/", nullptr},
    {"scheme_upper_case", "HTTPS://example.com", "https://example.com/"},
    {"missing_slashes", "https:example.com/a", "https://example.com/a"},
    {"backslashes", "https:\\\\example.com\\a\\b", "https://example.com/a/b"},
    {"many_slashes", "https:////example.com", "https://example.com/"},
    {"dot_segments", "https://example.com/a/./b/../c", "https://example.com/a/c"},
    {"dot_segments_encoded", "https://example.com/a/%2e%2E/b/%2e", "https://example.com/b/"},
    {"double_dot_above_root", "https://example.com/../../x", "https://example.com/x"},
    {"trailing_double_dot", "https://example.com/a/..", "https://example.com/"},
    {"empty_segments_kept", "https://example.com//a//", "https://example.com//a//"},
    {"path_encoding", "https://example.com/a b\"<>`{}",
     "https://example.com/a%20b%22%3C%3E%60%7B%7D"},
    {"path_non_ascii", "https://example.com/über", "https://example.com/%C3%BCber"},
    {"percent_kept", "https://example.com/%41%zz", "https://example.com/%41%zz"},
    {"query_encoding", "https://example.com/?a b'\"<>", "https://example.com/?a%20b%27%22%3C%3E"},
    {"fragment_encoding", "https://example.com/#a b`\"<>'",
     "https://example.com/#a%20b%60%22%3C%3E'"},
    {"empty_query_and_fragment", "https://example.com?#", "https://example.com/?#"},
    {"hash_in_query_ends_it", "https://example.com/?a#b?c", "https://example.com/?a#b?c"},
    {"userinfo", "https://user:pa ss@example.com/", "https://user:pa%20ss@example.com/"},
    {"userinfo_two_at_signs", "https://a@b@example.com/", "https://a%40b@example.com/"},
    {"empty_userinfo", "https://@example.com/", "https://example.com/"},
    {"password_only", "https://:secret@example.com/", "https://:secret@example.com/"},
    {"at_without_host", "https://user@/", nullptr},
    {"no_host", "https:///", nullptr},
    {"scheme_only", "https://", nullptr},
    {"tabs_and_newlines_removed", "https://exa\tmple.com/a\nb", "https://example.com/ab"},
    {"controls_trimmed", "\x01 https://example.com/ \x02", "https://example.com/"},
    {"ipv4_dotted", "http://192.168.0.1/", "http://192.168.0.1/"},
    {"ipv4_one_number", "http://3232235521/", "http://192.168.0.1/"},
    {"ipv4_hex_and_octal", "http://0xC0.0250.1/", "http://192.168.0.1/"},
    {"ipv4_trailing_dot", "http://127.0.0.1./", "http://127.0.0.1/"},
    {"ipv4_part_too_large", "http://1.256.0.1/", nullptr},
    {"ipv4_last_too_large", "http://1.2.3.256/", nullptr},
    {"ipv4_too_many_parts", "http://1.2.3.4.5/", nullptr},
    {"ipv4_bad_digit", "http://1.2.3.09/", nullptr},
    {"ipv4_hex_prefix_only", "http://0x/", "http://0.0.0.0/"},
    {"not_a_number_last_label", "http://1.2.3.com/", "http://1.2.3.com/"},
    {"ipv6_compressed", "http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
    {"ipv6_upper_hex", "http://[2001:DB8::A]:8080/", "http://[2001:db8::a]:8080/"},
    {"ipv6_longest_run", "http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
    {"ipv6_first_of_equal_runs", "http://[1:0:0:2:0:0:3:4]/", "http://[1::2:0:0:3:4]/"},
    {"ipv6_single_zero_not_compressed", "http://[1:0:2:3:4:5:6:7]/", "http://[1:0:2:3:4:5:6:7]/"},
    {"ipv6_embedded_ipv4", "http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
    {"ipv6_trailing_compression", "http://[1::]/", "http://[1::]/"},
    {"ipv6_unclosed", "http://[::1/", nullptr},
    {"ipv6_too_many_pieces", "http://[1:2:3:4:5:6:7:8:9]/", nullptr},
    {"ipv6_two_compressions", "http://[1::2::3]/", nullptr},
    {"host_percent_decoded", "https://ex%61mple.com/", "https://example.com/"},
    {"host_forbidden_char", "https://exa<mple.com/", nullptr},
    {"host_encoded_forbidden", "https://exa%3Cmple.com/", nullptr},
    {"host_idna", "https://bücher.de/", "https://xn--bcher-kva.de/"},
    {"host_idna_upper", "https://BÜCHER.de/", "https://xn--bcher-kva.de/"},
    {"host_idna_chinese", "https://例子.测试/", "https://xn--fsqu00a.xn--0zwm56d/"},
    {"host_punycode_kept", "https://XN--BCHER-KVA.de/", "https://xn--bcher-kva.de/"},
    {"host_underscore", "https://my_host.example/", "https://my_host.example/"},
    {"other_scheme", "ftp://example.com/", nullptr},
    {"no_scheme", "example.com", nullptr},
    {"empty", "", nullptr},
};

TEST(WebUrl, ParsesAndSerialisesAsBrowsersDo) {
  for (const auto& c : kUrlCases) {
    SCOPED_TRACE(c.name);
    const auto url = parse_web_url(c.input);
    if (c.href == nullptr) {
      EXPECT_FALSE(url.has_value()) << url->href();
    } else {
      ASSERT_TRUE(url.has_value());
      EXPECT_EQ(url->href(), c.href);
    }
  }
}

// Node's URL class answers every row the same way (only http and https count as addresses).
TEST(WebUrl, AgreesWithNodeUrl) {
  QM_REQUIRE_PROGRAM("node");
  nlohmann::json inputs = nlohmann::json::array();
  for (const auto& c : kUrlCases)
    inputs.push_back(c.input);
  const char* script =
      "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>{"
      "console.log(JSON.stringify(JSON.parse(s).map(t=>{"
      "try{const u=new URL(t);"
      "return u.protocol==='http:'||u.protocol==='https:'?u.href:null}"
      "catch(e){return null}})))})";
  const auto run = test::run_program({"node", "-e", script}, {}, inputs.dump());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto answers = nlohmann::json::parse(run.out);
  ASSERT_EQ(answers.size(), std::size(kUrlCases));
  for (std::size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(kUrlCases[i].name);
    const auto ours = parse_web_url(kUrlCases[i].input);
    if (answers[i].is_null())
      EXPECT_FALSE(ours.has_value());
    else
      EXPECT_EQ(ours ? ours->href() : "(refused)", answers[i].get<std::string>());
  }
}

TEST(WebUrl, ReadsTheSchemeOfAnyAddress) {
  const struct {
    const char* input;
    std::optional<std::string> scheme;
  } cases[] = {
      {"MailTo:someone@example.com", "mailto"},
      {"tel:+100", "tel"},
      {"file:///etc/passwd", "file"},
      {"qm://app/index.html", "qm"},
      {"about:blank", "about"},
      {"blob:https://x/1", "blob"},
      {"no-colon", std::nullopt},
      {"1http://x", std::nullopt},
      {":x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(url_scheme(c.input), c.scheme);
  }
}

}  // namespace
}  // namespace qm::core::net
