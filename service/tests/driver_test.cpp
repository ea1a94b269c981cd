// Transcripts of the request driver: the lock screen's requests end to end, as the window and
// our own scripts talk to the service.
#include <gtest/gtest.h>

#include "service_test_util.h"

namespace vault_service {
namespace {

using testing::drive;
using testing::flags_for;
using testing::TempDir;

TEST(Driver, UnknownNamesAndAFreshFolder) {
  TempDir dir;
  const auto records = dir.path() / "Corvelle";
  // The 7 comes back as `idle_lock_secs` in the status answer, which shows that the flag reached
  // the service.
  const auto lines = drive(flags_for(records, " --idle 7"),
                           "Status\n"
                           "sta\"tus {}\n"
                           "\n"
                           "status\n"
                           "unlock {\"passphrase\":5}\n"
                           "statements\n"
                           "unlock\n"
                           "idle_check\n"
                           "touch\n"
                           "create_vault {\"passphrase\":\"short\"}\n",
                           dir.path());
  // Nine answers for ten lines: the blank line gets none. Request names are case-sensitive, so
  // "Status" is unknown, and an unknown name is quoted back with its own quotes escaped. A request
  // without arguments, like the bare `unlock`, is read as one with all of them missing.
  // `idle_check` still answers while locked, whereas `touch` is refused.
  const std::vector<std::string> expected = {
      "err unknown request \"Status\"",
      "err unknown request \"sta\\\"tus\"",
      "ok {\"dir\":\"" + records.string() +
          "\",\"exists\":false,\"found_elsewhere\":[],\"idle_lock_secs\":7,\"missing\":false,"
          "\"unlocked\":false}",
      "err bad argument passphrase: invalid type: integer `5`, expected a string",
      "err Corvelle is locked",
      "err bad argument passphrase: invalid type: null, expected a string",
      "ok false",
      "err Corvelle is locked",
      "err Choose a passphrase of at least 10 characters. A few unrelated words work well.",
  };
  EXPECT_EQ(lines, expected);
}

TEST(Driver, CreateLockAndUnlock) {
  TempDir dir;
  const auto records = dir.path() / "Corvelle";
  const auto earlier = dir.path() / "old";
  // VAULT is only an empty directory here. Its presence is enough for the folder to count as
  // earlier records, without anything in it being opened.
  std::filesystem::create_directories(earlier / "VAULT");
  // The first creation is held back by the earlier records, and the second goes ahead because of
  // `start_new`. Its passphrase is exactly ten characters, the shortest allowed, with several
  // outside ASCII, and the later unlock has to match it again.
  const auto lines = drive(flags_for(records, " --known '" + earlier.string() + "'"),
                           "create_vault {\"passphrase\":\"correct horse\"}\n"
                           "create_vault {\"passphrase\":\"ünïcödé10c\",\"start_new\":true}\n"
                           "status\n"
                           "create_vault {\"passphrase\":\"short\"}\n"
                           "lock\n"
                           "touch\n"
                           "unlock {\"passphrase\":\"wrong passphrase\"}\n"
                           "unlock {\"passphrase\":\"ünïcödé10c\"}\n"
                           "touch\n"
                           "statements\n"
                           "unlock {\"passphrase\":\"wrong passphrase\"}\n"
                           "touch\n",
                           dir.path());
  // The third creation has a passphrase that is too short, but the existing records are answered
  // first. `found_elsewhere` is empty in the status even though the flag still names the old
  // folder, because by then there are records here.
  const std::vector<std::string> expected = {
      "err There are records at " + earlier.string() +
          " from an earlier version of this app. Nothing was created. To use them, choose "
          "\"Open records from another folder\" and pick that folder.",
      "ok null",
      "ok {\"dir\":\"" + records.string() +
          "\",\"exists\":true,\"found_elsewhere\":[],\"idle_lock_secs\":300,\"missing\":false,"
          "\"unlocked\":true}",
      "err Your records are already here: unlock instead.",
      "ok null",
      "err Corvelle is locked",
      "err That passphrase doesn't open these records.",
      "ok null",
      "ok null",
      "ok []",
      // A failed unlock leaves the open records open.
      "err That passphrase doesn't open these records.",
      "ok null",
  };
  EXPECT_EQ(lines, expected);
}

// Each request is wrong in more than one way or gets one step further than the one before, so the
// answers pin down the order of the checks. Moving a check in the service would change them.
TEST(Driver, RestoreRefusalsInOrder) {
  TempDir dir;
  const auto records = dir.path() / "Corvelle";
  const auto junk = dir.path() / "junk.corvelle";
  vault_core::testing::write_text(junk, "not a backup at all");
  // Ends after a comma inside the open object, so each use has to add the remaining arguments and
  // the closing brace.
  const std::string restore = "restore_backup {\"code\":\"AAAAA-AAAAA-AAAAA-AAAAA-AAAAA\",";
  const auto lines =
      drive(flags_for(records),
            restore + "\"passphrase\":\"short\",\"data_b64\":\"QQ\"}\n" +
                restore + "\"passphrase\":\"short\",\"data_b64\":\"@file:" + junk.string() +
                "\"}\n" + restore + "\"passphrase\":\"long enough now\",\"data_b64\":\"@file:" +
                junk.string() + "\"}\n" + "create_vault {\"passphrase\":\"correct horse\"}\n" +
                restore + "\"passphrase\":\"short\",\"data_b64\":\"\"}\n" +
                "restore_backup {\"passphrase\":\"short\"}\n",
            dir.path());
  // Base64 that does not decode comes before the short passphrase, and the short passphrase before
  // the content of the file. Once records exist, they are answered ahead of a passphrase that is
  // still too short. The missing `code` in the last request comes before even that, as arguments
  // are read first.
  const std::vector<std::string> expected = {
      "err the file couldn't be passed to Corvelle",
      "err Choose a passphrase of at least 10 characters for this device.",
      "err this isn't a Corvelle backup file",
      "ok null",
      "err Corvelle already has records on this device",
      "err bad argument code: invalid type: null, expected a string",
  };
  EXPECT_EQ(lines, expected);
}

TEST(Driver, LayoutReportWhileLocked) {
  TempDir dir;
  const auto records = dir.path() / "Corvelle";
  // The records exist but the driver is never told to unlock them, so the report has to work while
  // locked. The closing `statements` request confirms that the lock was still on.
  testing::cheap_vault(records, "correct horse");
  const auto lines = drive(
      flags_for(records),
      "layout_report {\"name\":\"Export.CSV\",\"reason\":\"we couldn't read this one: the "
      "column 'Amount' is missing (line 3)\",\"data_b64\":\"RGF0ZSxBbW91bnQKMjAyNC0wMS0wMiwtMTIuNTAK\"}\n"
      "layout_report {\"name\":\"x.csv\",\"reason\":\"r\",\"data_b64\":\"%%\"}\n"
      "layout_report {\"name\":\"x.csv\",\"data_b64\":\"\"}\n"
      "statements\n",
      dir.path());
  const std::vector<std::string> expected = {
      "ok \"Corvelle: a statement layout it couldn't read\\nCorvelle version: 0.1.0\\n"
      "File type: csv\\nWhat Corvelle said: we couldn't read this one: the column is missing\\n"
      "\\nBelow is the file's structure only. Words that aren't ordinary statement words are "
      "shown as \u25A2 and every digit\\nas #, so no amounts, names, merchants or account numbers "
      "are included.\\n\\nLines: 2\\nDate,Amount\\n####-##-##,-##.##\"",
      "err the file couldn't be passed to Corvelle",
      "err bad argument reason: invalid type: null, expected a string",
      "err Corvelle is locked",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace vault_service
