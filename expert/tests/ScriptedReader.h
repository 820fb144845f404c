// A structure reader over an in-memory source tree, for tests: it answers the generator's
// virtual operations from the tree and records every call it receives.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "NwSettingsStructure.h"

namespace nw::test {

// One level of a scripted source: its values (name and type) and its sub-groups.
struct TSourceGroup {
  std::string name;
  std::vector<std::pair<std::string, TPropType>> values;
  std::vector<TSourceGroup> groups;
};

// Calls are logged as "<operation> <current path>", the path being "/" for the root and
// "/A/A1" below it; PathEnter logs its argument instead.
class TScriptedReader : public TStructureGenerator {
 public:
  explicit TScriptedReader(TSourceGroup root, std::string rootPath = "Demo")
      : source_(std::move(root)) {
    Structure()->SetPath(rootPath);
    stack_.push_back(&source_);
  }

  std::vector<std::string> calls;
  // PopGroupLinks fails at the level whose logged path equals this (empty: never).
  std::string failPopGroupLinksAt;
  std::string uses = "NwSettingsIni";
  std::string constructionCode = "TIniSettingsStorage.Create('C:\\Projects\\Demo\\Demo.ini')";
  bool autoInitialized = true;
  // What StorageSource answers; skNone (the default) is the base's answer.
  TStorageSource storage;

  TSourceGroup& Source() { return source_; }

  void OpenPath() override { Log("OpenPath"); }
  void ClosePath() override { Log("ClosePath"); }
  void PathEnter(const std::string& name) override {
    calls.push_back("PathEnter " + name);
    for (const TSourceGroup& group : stack_.back()->groups)
      if (group.name == name) {
        stack_.push_back(&group);
        return;
      }
    throw Exception("no sub-group " + name);
  }
  void PathExit() override {
    Log("PathExit");
    stack_.pop_back();
  }
  void PopGroupLinks(TGroupLinks& links) override {
    Log("PopGroupLinks");
    if (!failPopGroupLinksAt.empty() && CurrentPath() == failPopGroupLinksAt)
      throw Exception("source unreadable");
    for (const TSourceGroup& group : stack_.back()->groups) MakeGroupLink(group.name, links);
  }
  void PopSettings(TSettings& settings) override {
    Log("PopSettings");
    for (const auto& [name, type] : stack_.back()->values) settings.New(name)->SetPropType(type);
  }
  std::string StorageClass() override { return "TIniSettingsStorage"; }
  std::string StorageConstructionCode() override { return constructionCode; }
  std::string StorageUses() override { return uses; }
  bool IsAutoInitialized() override { return autoInitialized; }
  TStorageSource StorageSource() override { return storage; }

  size_t Depth() const { return stack_.size() - 1; }

 private:
  std::string CurrentPath() const {
    std::string path;
    for (size_t i = 1; i < stack_.size(); ++i) path += "/" + stack_[i]->name;
    return path.empty() ? "/" : path;
  }
  void Log(const std::string& operation) { calls.push_back(operation + " " + CurrentPath()); }

  TSourceGroup source_;
  std::vector<const TSourceGroup*> stack_;
};

}  // namespace nw::test
