/*
 * Maps each ServerChoice to its script name and back through one table, so parsing and naming
 * agree.
 */
#include "console/program/server_choice.h"

namespace console {

namespace {

constexpr std::pair<ServerChoice, std::string_view> kNames[] = {
    {ServerChoice::Default, "default"},
    {ServerChoice::InProcess, "inprocess"},
    {ServerChoice::Local, "local"},
    {ServerChoice::Remote, "remote"},
};

}  // namespace

std::optional<ServerChoice> ParseServerChoice(std::string_view name) {
  for (auto [choice, text] : kNames)
    if (text == name) return choice;
  return std::nullopt;
}

std::string_view ServerChoiceName(ServerChoice choice) {
  for (auto [c, text] : kNames)
    if (c == choice) return text;
  // A value missing from the table is named "default".
  return "default";
}

}  // namespace console
