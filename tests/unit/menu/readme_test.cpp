// README.md's "What works today" table names exactly the menu commands the
// program carries out: a command that starts to work joins the table, and no
// command that only answers "... is not available in this version." is listed.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/registry.h"
#include "menu/commands.h"
#include "unit/ui/ui_fixture.h"

namespace {

using tarvek::Command;

std::string readme_text() {
  const std::filesystem::path readme = std::filesystem::path(TARVEK_SOURCE_DIR) / "README.md";
  std::ifstream in(readme);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string trimmed(std::string s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The command names of the table's second column, a remark in brackets left off.
std::set<std::string> listed_commands(const std::string& section) {
  std::set<std::string> names;
  std::istringstream lines(section);
  std::string line;
  int table_row = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("|", 0) != 0) continue;
    if (++table_row <= 2) continue;  // the heading and its rule
    size_t a = line.find('|', 1), b = line.find('|', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    std::string cell = line.substr(a + 1, b - a - 1);
    std::string plain;
    int depth = 0;
    for (char c : cell) {
      if (c == '(') ++depth;
      else if (c == ')') --depth;
      else if (depth == 0) plain += c;
    }
    std::istringstream items(plain);
    std::string item;
    while (std::getline(items, item, ','))
      if (!trimmed(item).empty()) names.insert(trimmed(item));
  }
  return names;
}

// The fixture starts from the modules wired as the program wires them.
class ReadmeTest : public ui_test::UiTest {};

TEST_F(ReadmeTest, WhatWorksTodayListsExactlyTheCommandsThatWork) {
  const std::string text = readme_text();
  ASSERT_FALSE(text.empty()) << "README.md not found";
  size_t start = text.find("\n## What works today\n");
  ASSERT_NE(start, std::string::npos) << "README.md has no \"What works today\" section";
  size_t end = text.find("\n## ", start + 1);
  std::set<std::string> listed = listed_commands(text.substr(start, end - start));

  std::set<std::string> working, missing;
  for (int i = 0; i < static_cast<int>(Command::Count); ++i) {
    const Command c = static_cast<Command>(i);
    (tarvek::registry().handler(c) ? working : missing).insert(tarvek::command_name(c));
  }
  EXPECT_EQ(working.size() + missing.size(), 70u);
  for (const auto& name : working) EXPECT_TRUE(listed.count(name)) << "works but is not listed: " << name;
  for (const auto& name : listed) EXPECT_TRUE(working.count(name)) << "listed but not available: " << name;
}

}  // namespace
