/*
 * Checks what happens to settings that refer to vault items when the vault changes, given a map
 * from old ids to new ones. Ids found in the map are replaced and the others dropped, so an empty
 * map clears the references.
 */
#include "qm/app/settings/settings_remap.h"

#include <gtest/gtest.h>

#include "qm/app/state/settings_defaults.h"

namespace qm::app {
namespace {

TEST(SettingsRemapTest, SwitchWithoutMergeKeepsOnlyTheNoGroupEntry) {
  Settings s = settings_default();
  s.biometric_enabled = s.biometric_pending = true;
  s.api_key_group = "g1";
  s.ssh_key_group = "g1";
  s.api_key_targets[""] = {"k1", "k2"};
  s.api_key_targets["g1"] = {"k3", std::nullopt};
  settings_remap_vault_refs(s, {});
  EXPECT_FALSE(s.biometric_enabled || s.biometric_pending);
  EXPECT_EQ(s.api_key_group, std::nullopt);
  EXPECT_EQ(s.ssh_key_group, std::nullopt);
  ASSERT_EQ(s.api_key_targets.size(), 1u);
  // The entry for the empty key survives, but "k1" and "k2" are not in the map, so both of its
  // targets are cleared.
  EXPECT_EQ(s.api_key_targets.at(""), ToolTargets{});
}

TEST(SettingsRemapTest, MergeMapsIdsAndTheLastOldGroupWins) {
  Settings s = settings_default();
  s.api_key_group = "old-a";
  s.api_key_targets[""] = {"key-1", "key-gone"};
  s.api_key_targets["old-a"] = {"key-1", std::nullopt};
  s.api_key_targets["old-b"] = {std::nullopt, "key-2"};  // joins old-a in new-ab, and is later
  s.api_key_targets["old-gone"] = {"key-1", "key-2"};    // group not in the map: dropped
  const std::map<std::string, std::string> id_map = {
      {"old-a", "new-ab"}, {"old-b", "new-ab"}, {"key-1", "nkey-1"}, {"key-2", "nkey-2"}};
  settings_remap_vault_refs(s, id_map);
  EXPECT_EQ(s.api_key_group, "new-ab");
  // The entry from "old-b" replaces the one from "old-a" as a whole: "nkey-1" is not merged in
  // beside "nkey-2".
  const std::map<std::string, ToolTargets> expected = {
      {"", {"nkey-1", std::nullopt}},
      {"new-ab", {std::nullopt, "nkey-2"}},
  };
  EXPECT_EQ(s.api_key_targets, expected);
}

}  // namespace
}  // namespace qm::app
