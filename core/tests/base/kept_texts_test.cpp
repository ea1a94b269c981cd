#include "base/kept_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace vault_core {
namespace {

// Rows hold views of the kept texts and are moved about with them: every view must stay good
// through more texts being added and through the store being moved, short texts (kept inside
// the string) as well as long ones.
TEST(KeptTexts, ViewsStayGoodAsTextsAreAddedAndTheStoreMoves) {
  KeptTexts texts;
  const std::string long_text(200, 'x');
  const std::string_view a = texts.keep("spend");
  const std::string_view b = texts.keep(long_text);
  EXPECT_EQ(texts.keep(std::string("spend")).data(), a.data()) << "an equal text is kept once";
  for (int i = 0; i < 2000; ++i) texts.keep("text " + std::to_string(i));
  KeptTexts moved(std::move(texts));
  EXPECT_EQ(a, "spend");
  EXPECT_EQ(b, long_text);
  EXPECT_EQ(moved.keep("spend").data(), a.data());
  EXPECT_EQ(moved.keep("text 1999"), "text 1999");
}

}  // namespace
}  // namespace vault_core
