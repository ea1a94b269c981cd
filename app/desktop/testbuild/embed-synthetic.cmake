# Writes OUT, a C++ table of the synthetic statement files in DIR (every file but the script),
# for the test build. Run by the build: cmake -DDIR=... -DOUT=... -P embed-synthetic.cmake
file(GLOB names RELATIVE ${DIR} ${DIR}/*.pdf ${DIR}/*.csv ${DIR}/*.ofx)
list(SORT names)
set(body "")
set(table "")
set(i 0)
foreach(name IN LISTS names)
  file(READ ${DIR}/${name} hex HEX)
  file(SIZE ${DIR}/${name} size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "constexpr char kFile${i}[] = {${bytes} 0};\n")
  string(APPEND table "    {\"${name}\", std::string_view(kFile${i}, ${size})},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from ${DIR}; do not edit.
#include \"synthetic_files.h\"

namespace vault_shell::synthetic {
namespace {
${body}
constexpr File kFiles[] = {
${table}};
}  // namespace

std::span<const File> files() { return kFiles; }

}  // namespace vault_shell::synthetic
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
