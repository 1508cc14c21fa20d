/*
 * Checks the rules that decide whether a typed combination may become a shortcut. check_shortcut
 * returns a variant: the normalised text on success, or a ShortcutRefusal whose message is shown
 * here word for word. The last test covers the translation of grab errors into user texts and the
 * comparison of two combinations regardless of spelling.
 */
#include "qm/app/shell/shortcut_rules.h"

#include <gtest/gtest.h>

namespace qm::app::shell {
namespace {

// These texts are compared in full, so a change of wording in the rules has to be repeated here.
constexpr const char* kNeedsCtrlOrAlt = "至少要带 Ctrl 或 Alt，单按或只加 Shift 会挡住正常输入";
constexpr const char* kCtrlAlone =
    "只用 Ctrl 加一个键会占掉各程序里的常用快捷键（如 Ctrl+S、Ctrl+Space），请再加上 Shift 或 Alt";
constexpr const char* kAccessKey = "Alt 加字母、数字或符号是各程序菜单的访问键，请再加上 Ctrl";
constexpr const char* kSuperKey =
    "Super 键组合大多被系统占用（如 Super+L 锁屏），请改用 Ctrl、Alt 组合";

TEST(ShortcutRulesTest, AcceptedCombinationsAreNormalised) {
  // Modifiers come out in a fixed order whatever the input order, and Digit7 becomes 7 while
  // Numpad1 keeps its name. Empty or blank input is accepted as "".
  const std::pair<const char*, const char*> kCases[] = {
      {"  ctrl+shift+k  ", "CommandOrControl+Shift+K"},
      {"F13", "F13"},
      {"Shift+F20", "Shift+F20"},
      {"Alt+F5", "Alt+F5"},
      {"Alt+Space", "Alt+Space"},
      {"Ctrl+Alt+K", "CommandOrControl+Alt+K"},
      {"Shift+Ctrl+Digit7", "CommandOrControl+Shift+7"},
      {"CommandOrControl+Shift+Space", "CommandOrControl+Shift+Space"},
      {"Ctrl+Alt+Numpad1", "CommandOrControl+Alt+Numpad1"},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& [in, out] : kCases) {
    SCOPED_TRACE(in);
    const auto r = check_shortcut(in);
    // The streamed std::get is evaluated only when the assertion fails; on success it would throw,
    // because the variant then holds the string.
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << std::get<ShortcutRefusal>(r).message;
    EXPECT_EQ(std::get<std::string>(r), out);
  }
}

TEST(ShortcutRulesTest, RefusedCombinationsSayWhy) {
  // Order matters among the rules: Ctrl+Nothing is reported as unrecognisable, not as Ctrl with a
  // single key, and Alt+F4 is refused as a system shortcut although Alt+F5 is accepted.
  const std::pair<const char*, std::string> kCases[] = {
      {"F5", kNeedsCtrlOrAlt},
      {"Shift+K", kNeedsCtrlOrAlt},
      {"Ctrl+F5", kCtrlAlone},
      {"Alt+Shift+K", kAccessKey},
      {"Alt+1", kAccessKey},
      {"Alt+Slash", kAccessKey},
      {"Super+F13", kSuperKey},  // the Super key is refused before every other rule
      {"Ctrl+Super+K", kSuperKey},
      {"Ctrl+Shift+Esc", "这是系统“任务管理器”的快捷键，换一个吧"},
      {"Alt+Tab", "这是系统“切换窗口”的快捷键，换一个吧"},
      {"Alt+F4", "这是系统“关闭窗口”的快捷键，换一个吧"},
      {"Ctrl+Alt+Delete", "这是系统“安全选项”的快捷键，换一个吧"},
      {"Ctrl+Nothing", "这个组合无法识别，请重新录制"},
  };
  for (const auto& [in, message] : kCases) {
    SCOPED_TRACE(in);
    const auto r = check_shortcut(in);
    ASSERT_TRUE(std::holds_alternative<ShortcutRefusal>(r));
    EXPECT_EQ(std::get<ShortcutRefusal>(r).message, message);
  }
}

TEST(ShortcutRulesTest, RegistrationFailuresAndCombinationIdentity) {
  // The text is chosen from the wording of the grab error, so these English phrases are part of
  // the contract with the grabber.
  EXPECT_EQ(registration_failure_text("HotKey already registered: Ctrl+Alt+J"),
            "这个组合已被其他程序占用，换一个试试");
  EXPECT_EQ(registration_failure_text("Unable to register hotkey"),
            "系统没有接受这个组合，换一个试试");
  EXPECT_EQ(registration_failure_text("Failed to parse accelerator"),
            "这个组合无法识别，请重新录制");
  EXPECT_TRUE(same_combination("CommandOrControl+Shift+L", "shift+ctrl+l"));
  // Two empty texts don't count as equal, so two actions that are both switched off don't clash.
  EXPECT_FALSE(same_combination("", ""));
  EXPECT_FALSE(same_combination("Ctrl+Shift+L", "Ctrl+Shift+K"));
}

}  // namespace
}  // namespace qm::app::shell
