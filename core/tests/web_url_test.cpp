#include "qm/core/net/web_url.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qm/core/util/base64.h"
#include "qm/testing/program_run.h"
#include "qm/testing/temp_dir.h"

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

// Every row reads as its href says: nullptr for a refused input.
template <class Case, std::size_t N>
void expect_hrefs(const Case (&cases)[N]) {
  for (const auto& c : cases) {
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

TEST(WebUrl, ParsesAndSerialisesAsBrowsersDo) {
  expect_hrefs(kUrlCases);
}

// The peers that read the host table too, each with the standard's URL class.
enum Peer : unsigned { kChromium = 1, kNode = 2 };

struct HostCase {
  const char* name;
  const char* input;
  const char* href;  // nullptr: refused
  // The peers known to read this row otherwise than the standard does; they are not asked.
  unsigned differs = 0;
};

// Host names through UTS #46 as the URL Standard applies it: non-transitional, without the STD3
// rules and the hyphen checks, with the bidi and joiner checks, and with the forbidden code points
// checked on the result.
const HostCase kHostCases[] = {
    {"symbol_percent_encoded", "https://%e2%98%83", "https://xn--n3h/"},
    {"symbol", "https://\u2603.net/", "https://xn--n3h.net/"},
    {"emoji", "https://\U0001F4A9.la/", "https://xn--ls8h.la/"},
    {"symbol_punycode_upper_case", "https://XN--N3H.net", "https://xn--n3h.net/"},
    {"full_width_letters", "http://\uFF27\uFF4F.com", "http://go.com/"},
    // Full-width "%41" maps to "%41", whose "%" no host may hold; Chromium decodes it once more.
    {"full_width_percent", "http://\uFF05\uFF14\uFF11.com", nullptr, kChromium},
    {"full_width_percent_encoded", "http://%ef%bc%85%ef%bc%94%ef%bc%91.com", nullptr, kChromium},
    {"full_width_ipv4",
     "http://\uFF10\uFF38\uFF43\uFF10\uFF0E\uFF10\uFF12\uFF15\uFF10\uFF0E\uFF10\uFF11",
     "http://192.168.0.1/"},
    {"ideographic_full_stop", "http://www.foo\u3002bar.com", "http://www.foo.bar.com/"},
    {"full_width_and_half_width_stops", "http://a\uFF0Eb\uFF61c/", "http://a.b.c/"},
    {"ideographic_full_stop_encoded", "http://a%E3%80%82b/", "http://a.b/"},
    {"ligature_fi", "http://\uFB01.example", "http://fi.example/"},
    {"ligature_ffi", "http://\uFB03.example", "http://ffi.example/"},
    // Non-transitional: sharp s, final sigma and a joiner after a virama are kept.
    {"sharp_s", "https://fa\u00DF.ExAmPlE/", "https://xn--fa-hia.example/"},
    {"sharp_s_alone", "https://\u00DF.de", "https://xn--zca.de/"},
    {"final_sigma", "https://\u03B2\u03CC\u03BB\u03BF\u03C2.com/", "https://xn--nxasmm1c.com/"},
    {"joiner_after_virama", "https://\u0DC1\u0DCA\u200D\u0DBB\u0DD3.lk/",
     "https://xn--10cl1a0b660p.lk/"},
    {"joiner_between_letters", "https://a\u200Db.com", nullptr},
    {"non_joiner_between_letters", "https://a\u200Cb.com", nullptr},
    // Once one label is right-to-left, every label must keep the bidi rule; Node lets these by.
    {"rtl_label", "https://\u05D0\u05D1.com", "https://xn--4dbc.com/"},
    {"rtl_punycode", "https://xn--4db.com", "https://xn--4db.com/"},
    {"rtl_label_with_latin", "https://\u05D0a.com", nullptr},
    {"ltr_label_with_hebrew", "https://a\u05D0.com", nullptr, kNode},
    {"digit_first_beside_rtl_label", "https://0a.\u05D0", nullptr, kNode},
    {"arabic_with_arabic_digit", "https://\u0627\u0661.com", "https://xn--mgb0j.com/"},
    {"arabic_digits_of_two_kinds", "https://\u0627\u0661\u06F1.com", nullptr},
    {"leading_hyphen", "https://-x.com", "https://-x.com/"},
    {"trailing_hyphen", "https://x-.com", "https://x-.com/"},
    {"hyphens_third_and_fourth", "https://ab--c.com", "https://ab--c.com/"},
    {"hyphen_alone", "https://-.com", "https://-.com/"},
    // Chromium passes an ASCII host by without decoding its punycode labels.
    {"punycode_invalid", "https://xn--a.com", nullptr, kChromium},
    {"punycode_empty", "https://xn--.com", nullptr, kChromium},
    {"punycode_invalid_last_label", "http://a.b.c.xn--pokxncvks", nullptr, kChromium},
    {"punycode_valid", "https://xn--zca.com", "https://xn--zca.com/"},
    {"percent_letter", "http://%41.com", "http://a.com/"},
    {"percent_not_hex", "http://%zz.com", nullptr},
    {"percent_of_percent", "http://%25.com", nullptr},
    {"percent_nul", "http://a%00b.com", nullptr},
    {"percent_replacement_character", "http://%ef%bf%bd.com", nullptr},
    {"percent_not_utf8", "http://%ff.com", nullptr},
    {"soft_hyphen_ignored", "http://ex\u00ADample.com", "http://example.com/"},
    {"soft_hyphen_alone", "http://\u00AD/", nullptr},
    {"zero_width_space_ignored", "http://\u200B.com/", "http://.com/"},
    {"unassigned", "http://\u0378.com", nullptr},
    {"replacement_character", "http://\uFFFD.com", nullptr},
    {"empty_label", "http://a..b/", "http://a..b/"},
    {"trailing_dot", "http://example.com./", "http://example.com./"},
};

TEST(WebUrl, ReadsHostNamesAsTheStandardSays) {
  expect_hrefs(kHostCases);
}

// The script a peer runs over `inputs`, a JSON array of texts: the href of each that parses as
// an http or https address, else null.
constexpr const char* kHrefsOfInputs =
    "JSON.stringify(inputs.map(t=>{try{const u=new URL(t);"
    "return u.protocol==='http:'||u.protocol==='https:'?u.href:null}catch(e){return null}}))";

template <class Case, std::size_t N>
nlohmann::json inputs_of(const Case (&cases)[N]) {
  nlohmann::json inputs = nlohmann::json::array();
  for (const auto& c : cases)
    inputs.push_back(c.input);
  return inputs;
}

// Node's answers for the inputs; a failure of the run is a test failure.
nlohmann::json node_hrefs(const nlohmann::json& inputs) {
  const std::string script = std::string(
                                 "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>{"
                                 "const inputs=JSON.parse(s);console.log(") +
                             kHrefsOfInputs + ")})";
  const auto run = test::run_program({"node", "-e", script}, {}, inputs.dump());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return run.exit_code == 0 ? nlohmann::json::parse(run.out) : nlohmann::json::array();
}

// Headless Chromium's answers: a page given the inputs in its address writes them, in base64,
// into the document that Chromium prints. Its profile and home are a folder of the test's.
nlohmann::json chromium_hrefs(const nlohmann::json& inputs) {
  const auto b64 = [](std::string_view text) {
    return base64_encode(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  const std::string page =
      std::string(
          "<pre id=out></pre><script>const inputs=JSON.parse(atob(location.hash.slice(1)));"
          "document.getElementById('out').textContent=btoa(") +
      kHrefsOfInputs + ")</script>";
  const test::TempDir home("chromium-home");
  const auto run = test::run_program(
      {"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
       "--user-data-dir=" + (home / "profile").string(), "--dump-dom",
       "data:text/html;base64," + b64(page) + "#" + b64(inputs.dump(-1, ' ', true))},
      {"HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
       "XDG_CACHE_HOME=" + (home / "cache").string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string open = "<pre id=\"out\">";
  const std::size_t start = run.out.find(open);
  const std::size_t end = run.out.find("</pre>");
  EXPECT_TRUE(start != std::string::npos && end != std::string::npos) << run.out;
  if (start == std::string::npos || end == std::string::npos)
    return nlohmann::json::array();
  const auto json = base64_decode(run.out.substr(start + open.size(), end - start - open.size()));
  EXPECT_TRUE(json.has_value()) << run.out;
  return json ? nlohmann::json::parse(json->begin(), json->end()) : nlohmann::json::array();
}

// Every row a peer answers must be answered alike by us.
template <class Case, std::size_t N>
void expect_same_answers(const Case (&cases)[N], const nlohmann::json& answers, unsigned peer = 0) {
  ASSERT_EQ(answers.size(), N);
  for (std::size_t i = 0; i < N; ++i) {
    if constexpr (requires(const Case& c) { c.differs; })
      if ((cases[i].differs & peer) != 0)
        continue;
    SCOPED_TRACE(cases[i].name);
    const auto ours = parse_web_url(cases[i].input);
    if (answers[i].is_null())
      EXPECT_FALSE(ours.has_value()) << ours->href();
    else
      EXPECT_EQ(ours ? ours->href() : "(refused)", answers[i].get<std::string>());
  }
}

// Node's URL class answers every row the same way (only http and https count as addresses).
TEST(WebUrl, AgreesWithNodeUrl) {
  QM_REQUIRE_PROGRAM("node");
  expect_same_answers(kUrlCases, node_hrefs(inputs_of(kUrlCases)));
  expect_same_answers(kHostCases, node_hrefs(inputs_of(kHostCases)), kNode);
}

// Chromium, whose host names go through ICU's UTS #46 as ours do, reads the host table alike.
TEST(WebUrl, ReadsHostNamesAsChromiumDoes) {
  QM_REQUIRE_PROGRAM("chromium");
  expect_same_answers(kHostCases, chromium_hrefs(inputs_of(kHostCases)), kChromium);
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
