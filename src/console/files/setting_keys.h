// The keys of the console's settings file, with their defaults: one table for
// the console shell and one per handler family, each defined beside the
// handlers that read it. The settings file accepts exactly these keys (others
// are ignored with a warning), and `vostelcl --list-settings` prints them.
//
// A family adds a key by adding a row to its table, e.g. in
// ClVostel_queries.cpp:
//   std::span<const SettingKey> QuerySettingKeys() {
//     static constexpr SettingKey keys[] = {
//         {"Queries", "GetSoldPart.CodFiscal", "RO 1234567", "fiscal code sent by GetSoldPart"},
//     };
//     return keys;
//   }
// and reads it in its handler with Config().Get("Queries", "GetSoldPart.CodFiscal").
//
// Defaults may name per-user places: "{data}" stands for the per-user data
// folder of the console (see UserEnvironment), "{config}" for its per-user
// configuration folder, "{codepage}" for the ANSI code page of the user's
// locale.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace console {

struct SettingKey {
  std::string_view section;
  std::string_view key;
  std::string_view defaultValue;
  std::string_view description;
};

// [Server], [Paths], [Text], [Drives]: the console shell's keys
// (setting_keys.cpp).
std::span<const SettingKey> CoreSettingKeys();
// Defined in ClVostel_documents.cpp, ClVostel_queries.cpp, ClVostel_master.cpp.
std::span<const SettingKey> DocumentSettingKeys();
std::span<const SettingKey> QuerySettingKeys();
std::span<const SettingKey> MasterSettingKeys();

// Every table above, core first.
std::vector<SettingKey> AllSettingKeys();

}  // namespace console
