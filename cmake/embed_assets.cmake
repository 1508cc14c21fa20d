# Script mode: writes a C++ source that embeds every file below DIST into the program's
# read-only data (by the assembler's .incbin, so nothing is copied through the compiler) and
# serves them through an AssetSource.
#   cmake -DDIST=<dir> -DOUT=<file.cpp> -P embed_assets.cmake
file(GLOB_RECURSE files RELATIVE ${DIST} ${DIST}/*)
list(SORT files)
set(asm "")
set(decls "")
set(rows "")
set(i 0)
foreach(f IN LISTS files)
  set(sym qm_asset_${i})
  string(APPEND asm "  \".balign 16\\n.global ${sym}_begin\\n${sym}_begin:\\n.incbin \\\"${DIST}/${f}\\\"\\n.global ${sym}_end\\n${sym}_end:\\n.byte 0\\n\"\n")
  string(APPEND decls "extern \"C\" const unsigned char ${sym}_begin[], ${sym}_end[];\n")
  string(APPEND rows "    {\"${f}\", ${sym}_begin, ${sym}_end},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from the built user interface; do not edit.
#include <cstdint>
#include <string_view>

#include \"qm/ui/embedded_assets.h\"

__asm__(\".section .rodata\\n\"
${asm}  \".previous\\n\");

${decls}
namespace qm::ui {
namespace {

struct Entry {
  std::string_view path;
  const unsigned char* begin;
  const unsigned char* end;
};

constexpr Entry kEntries[] = {
${rows}    {\"\", nullptr, nullptr},
};

class EmbeddedAssets final : public framework::AssetSource {
 public:
  std::optional<framework::Asset> find(std::string_view path) const override {
    for (const Entry& e : kEntries)
      if (e.begin != nullptr && e.path == path)
        return framework::Asset{{e.begin, static_cast<std::size_t>(e.end - e.begin)},
                                framework::mime_type_for(path)};
    return std::nullopt;
  }
};

}  // namespace

const framework::AssetSource& embedded_assets() {
  static const EmbeddedAssets assets;
  return assets;
}

}  // namespace qm::ui
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
