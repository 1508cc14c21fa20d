/*
 * A table of small JSON payloads drives the argument readers, and each row states the exact text
 * it should end in. For each reader an adapter lambda flattens the typed result into one string,
 * either "ok " with the fields worth checking or the bare error text. That lets rows with quite
 * different result types share one table, one loop and one string comparison. Error texts are
 * matched in full, so rewording a reader's message means changing the rows here too.
 */
#include "qm/app/records/record_arg_readers.h"

#include <gtest/gtest.h>

#include <functional>

#include "qm/app/secrets/secret_track_entry.h"
#include "qm/core/json/json_parse.h"

namespace qm::app {
namespace {

// Each case reads one argument and states the failure text, or "ok" and a check of the value.
struct Case {
  // Goes into the trace of the loop, so a failed comparison names its row.
  const char* name;
  const char* command;
  const char* key;
  // Must be valid JSON as a whole. What a row tests is a wrong shape inside it, not a syntax
  // error.
  const char* payload;
  // Hides the reader's result type, which is what lets rows for different records sit in one
  // array.
  std::function<std::string(const ArgSource&, const char*)> read;
  std::string expected;
};

// Callers must write T out, as in text_of<EntryInput>. It cannot be deduced from a lambda passed
// for the std::function parameter.
template <class T>
std::string text_of(const ArgResult<T>& r, std::function<std::string(const T&)> show) {
  // The show function runs only on success, so the adapters may read the value freely. Failure
  // text carries no prefix and cannot be mistaken for an "ok" row.
  return r.ok() ? "ok " + show(*r) : r.error().text;
}

// Builds the part of the error that names the argument and command, so a row spells out only the
// reason that follows. The key comes before the command in the text.
std::string lead(const char* key, const char* command) {
  return std::string("invalid args `") + key + "` for command `" + command + "`: ";
}

TEST(RecordArgReadersTest, RecordsReadOrFailWithTheirTexts) {
  auto entry = [](const ArgSource& s, const char* k) {
    return text_of<EntryInput>(arg_entry_input(s, k), [](const EntryInput& e) {
      // A missing id prints as "none" while missing text fields print as nothing. A payload with
      // only the title t therefore gives none|t||| with three empty fields after it.
      return (e.id ? *e.id : "none") + "|" + e.title + "|" + e.username + "|" + e.url + "|" +
             e.notes;
    });
  };
  auto password = [](const ArgSource& s, const char* k) {
    return text_of<std::optional<NewPassword>>(
        arg_opt_new_password(s, k), [](const std::optional<NewPassword>& p) -> std::string {
          // An absent argument and an explicit null both arrive here as an empty optional, which
          // is a success and not an error.
          if (!p)
            return "none";
          // Two alternatives are handled: if the value is not a manual password, the std::get
          // below expects a generated one and throws for anything else.
          if (const auto* m = std::get_if<ManualPassword>(&*p))
            return "manual " + std::string(m->value.view());
          const auto& g = std::get<GeneratePassword>(*p);
          // The symbols option has three states, and unset is printed apart from false, so a
          // reader that filled in a default would be noticed.
          return "generate " + (g.length ? std::to_string(*g.length) : "none") + " " +
                 (g.symbols ? (*g.symbols ? "true" : "false") : "none");
        });
  };
  auto imports = [](const ArgSource& s, const char* k) {
    return text_of<std::vector<ImportEntry>>(arg_import_entries(s, k), [](const auto& v) {
      // The empty check comes first because v[0] must not be touched on an empty list. Such a list
      // would print "0 tags".
      return std::to_string(v.size()) + (v.empty() || v[0].tags ? " tags" : " no-tags");
    });
  };
  auto tracks = [](const ArgSource& s, const char* k) {
    return text_of<std::vector<TrackEntry>>(arg_track_entries(s, k), [](const auto& v) {
      // Reads the first entry without a size check, so a row that expects success here needs at
      // least one entry in its payload.
      return std::string(json_enum_text(v[0].scope)) + (v[0].exclude ? " exclude" : " keep");
    });
  };
  auto options = [](const ArgSource& s, const char* k) {
    return text_of<ImportOptions>(arg_import_options(s, k), [](const ImportOptions& o) {
      return (o.category ? *o.category : "none") + " tags=" + std::to_string(o.tags.size());
    });
  };
  auto patch = [](const ArgSource& s, const char* k) {
    return text_of<MetaPatch>(arg_meta_patch(s, k), [](const MetaPatch& p) {
      // Comparing with a default MetaPatch shows that an empty object sets no member at all,
      // without naming the members.
      return p == MetaPatch{} ? "empty" : "set";
    });
  };
  auto rows = [](const ArgSource& s, const char* k) {
    // Only the row count is shown. The failing row for this reader is about the accepted shape,
    // not about values.
    return text_of<std::vector<ConvertRow>>(arg_convert_rows(s, k),
                                            [](const auto& v) { return std::to_string(v.size()); });
  };
  // Used both as the command given to the reader and inside the expected text, so the two cannot
  // drift apart.
  const char* save = "note_entry_save";
  // Records may come as arrays, but the rules differ by type. EntryInput accepts a short array:
  // ["i","t","u"] fills id, title and username and leaves the rest empty, while six elements are
  // too many. ImportEntry and ImportOptions need their full nine and five elements, and ConvertRow
  // takes no array at all. For a password the first element is the kind, and lengths are counted
  // after it, so ["manual"] fails with length 0 where 1 is needed.
  const Case kCases[] = {
      {"entry_title_only", save, "entry", R"({"entry":{"title":"t"}})", entry, "ok none|t|||"},
      {"entry_title_null", save, "entry", R"({"entry":{"title":null}})", entry,
       lead("entry", save) + "invalid type: null, expected a string"},
      {"entry_array_form", save, "entry", R"({"entry":["i","t","u"]})", entry, "ok i|t|u||"},
      {"entry_array_too_long", save, "entry", R"({"entry":[null,"","","","",""]})", entry,
       lead("entry", save) + "invalid length 6, expected fewer elements in array"},
      {"entry_not_record", save, "entry", R"({"entry":5})", entry,
       lead("entry", save) + "invalid type: integer `5`, expected struct EntryInput"},
      {"password_generate", save, "password", R"({"password":{"kind":"generate"}})", password,
       "ok generate none none"},
      {"password_tag_last", save, "password", R"({"password":{"value":"pw","kind":"manual"}})",
       password, "ok manual pw"},
      {"password_without_kind", save, "password", R"({"password":{"value":"pw"}})", password,
       lead("password", save) + "missing field `kind`"},
      {"password_capital_kind", save, "password", R"({"password":{"kind":"Manual","value":"pw"}})",
       password,
       lead("password", save) + "unknown variant `Manual`, expected `manual` or `generate`"},
      {"password_kind_not_text", save, "password", R"({"password":{"kind":1}})", password,
       lead("password", save) + "invalid type: integer `1`, expected variant identifier"},
      {"password_absent", save, "password", "{}", password, "ok none"},
      {"password_null", save, "password", R"({"password":null})", password, "ok none"},
      {"password_array", save, "password", R"({"password":["generate",12,false]})", password,
       "ok generate 12 false"},
      {"password_array_short", save, "password", R"({"password":["manual"]})", password,
       lead("password", save) +
           "invalid length 0, expected struct variant NewPassword::Manual with 1 element"},
      {"password_empty_array", save, "password", R"({"password":[]})", password,
       lead("password", save) + "missing field `kind`"},
      {"password_not_object", save, "password", R"({"password":"x"})", password,
       lead("password", save) +
           "invalid type: string \"x\", expected internally tagged enum NewPassword"},
      {"import_missing_name", "repo_import", "entries", R"({"entries":[{"url":"u"}]})", imports,
       lead("entries", "repo_import") + "missing field `name`"},
      {"import_tags_null", "repo_import", "entries",
       R"({"entries":[{"name":"n","url":"u","tags":null}]})", imports, "ok 1 no-tags"},
      {"import_not_list", "repo_import", "entries", R"({"entries":{}})", imports,
       lead("entries", "repo_import") + "invalid type: map, expected a sequence"},
      {"import_array_needs_nine", "repo_import", "entries", R"({"entries":[["n","u"]]})", imports,
       lead("entries", "repo_import") + "invalid length 2, expected struct ImportEntry with 9 "
                                        "elements"},
      {"track_capital_scope", "secret_track", "entries",
       R"({"entries":[{"path":"p","scope":"Device"}]})", tracks,
       lead("entries", "secret_track") + "unknown variant `Device`, expected `all` or `device`"},
      {"track_exclude_default", "secret_track", "entries",
       R"({"entries":[{"path":"p","scope":"device"}]})", tracks, "ok device keep"},
      {"track_array_form", "secret_track", "entries", R"({"entries":[["p","all",true]]})", tracks,
       "ok all exclude"},
      {"options_minimal", "file_import", "options",
       R"({"options":{"sensitive":true,"strip_metadata":true,"compress":false}})", options,
       "ok none tags=0"},
      {"options_tags_null", "file_import", "options",
       R"({"options":{"sensitive":true,"strip_metadata":true,"compress":false,"tags":null}})",
       options, lead("options", "file_import") + "invalid type: null, expected a sequence"},
      {"options_empty", "file_import", "options", R"({"options":{}})", options,
       lead("options", "file_import") + "missing field `sensitive`"},
      {"options_array_short", "file_import", "options", R"({"options":[null,true,true]})", options,
       lead("options", "file_import") + "invalid length 3, expected struct ImportOptions with 5 "
                                        "elements"},
      {"meta_patch_empty", "file_update", "patch", R"({"patch":{}})", patch, "ok empty"},
      {"convert_rows_array_refused", "note_convert", "rows", R"({"rows":[["t"]]})", rows,
       lead("rows", "note_convert") + "invalid type: sequence, expected struct ConvertRow"},
      {"convert_rows", "note_convert", "rows", R"({"rows":[{"title":"t","password":"p"}]})", rows,
       "ok 1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto payload = core::json_parse(c.payload);
    // Stops the whole test, not just the row, because the payload is dereferenced on the next
    // line.
    ASSERT_TRUE(payload.ok());
    // A named local outlives the temporary ArgSource built from it below, so the source may refer
    // to it during the read.
    Payload p = *payload;
    EXPECT_EQ(c.read(ArgSource{c.command, p}, c.key), c.expected);
  }
}

}  // namespace
}  // namespace qm::app
