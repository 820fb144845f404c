// Generated units run against their sources: a batch of INI, XML or registry sources,
// each read into a structure, written as an Object Pascal unit and as a C++ header, then
// compiled (Free Pascal in Delphi mode against the runnable stand-ins in data/pascal-run;
// the build's C++ compiler against the runtime) into one program per language that loads
// every unit's source and saves it again, once unchanged and once with one setting
// changed. INI sources run in both languages; XML and registry sources run in C++ and are
// compiled in Object Pascal (its stand-ins for them load nothing).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "NwSettingsCodeWriter.h"
#include "NwSettingsCppWriter.h"
#include "NwSettingsStructureGenerators.h"
#include "ProcessSupport.h"

namespace nw::test {

enum class TSourceKind { skIni, skXml, skRegistry };

// The first integer or string setting of a structure, depth first (a group's settings
// before its sub-groups), with the storage names of its groups joined by "\\". None when
// the structure has no such setting.
struct TFirstSetting {
  const TSetting* Setting = nullptr;
  std::string GroupPath;  // empty for the root group
};

inline bool IsChangeable(TPropType type) {
  return type == TPropType::ptInteger || type == TPropType::ptInt64 || type == TPropType::ptString;
}

inline TFirstSetting FirstSetting(const TGroupLink& root) {
  std::vector<std::pair<const TGroupLink*, std::string>> pending{{&root, ""}};
  while (!pending.empty()) {
    auto [link, path] = pending.front();
    pending.erase(pending.begin());
    const TGroupType& type = *link->GroupType();
    for (int i = 0; i < type.Settings().Count(); ++i)
      if (IsChangeable(type.Settings().GetElems(i)->PropType())) return {type.Settings().GetElems(i), path};
    std::vector<std::pair<const TGroupLink*, std::string>> below;
    for (int i = 0; i < type.GroupLinks().Count(); ++i) {
      const TGroupLink* sub = type.GroupLinks().GetElems(i);
      below.emplace_back(sub, path.empty() ? sub->Path() : path + "\\" + sub->Path());
    }
    pending.insert(pending.begin(), below.begin(), below.end());
  }
  return {};
}

// The value text a changed setting of that type gets from `text`: one more for numbers,
// an "x" more for everything else.
inline std::string ChangedValue(TPropType type, const std::string& text) {
  if (type == TPropType::ptString) return text + "x";
  return std::to_string(std::stoll(text) + 1);
}

// `ini` with the value of `key` in `section` (both found without regard to case) set to
// `value`; the rest of the text as it was.
inline std::string WithIniValue(const std::string& ini, const std::string& section,
                                const std::string& key, const std::string& value) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < ini.size();) {
    size_t end = ini.find('\n', start);
    if (end == std::string::npos) end = ini.size();
    lines.push_back(ini.substr(start, end - start));
    start = end + 1;
  }
  bool inSection = false;
  for (std::string& line : lines) {
    if (!line.empty() && line[0] == '[') {
      inSection = SameTextAscii(line, "[" + section + "]");
      continue;
    }
    const size_t equals = line.find('=');
    if (inSection && equals != std::string::npos && SameTextAscii(line.substr(0, equals), key)) {
      line = line.substr(0, equals + 1) + value;
      break;
    }
  }
  std::string result;
  for (const std::string& line : lines) result += line + "\n";
  return result;
}

// One source of a batch with its reader and what each language made of it.
struct TBatchSource {
  std::string Name;  // unit name and namespace: UnitN
  TSourceKind Kind;
  std::string File;  // INI or XML file; empty for the registry
  std::unique_ptr<TStructureGenerator> Reader;
  std::string PascalRefusal, CppRefusal;  // the writer's message when it refused
  std::string Before, Expected;           // INI text before, and after the one change
  TFirstSetting First;
};

// A batch of sources in a scratch folder, all generated, compiled and run together.
class TUnitBatch {
 public:
  TUnitBatch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nwbatchXXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    std::filesystem::create_directories(dir_ / "pas");
    for (const auto& stub : std::filesystem::directory_iterator(
             std::filesystem::path(NW_TEST_DATA) / "pascal-run"))
      std::filesystem::copy_file(stub.path(), dir_ / "pas" / stub.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
  }
  ~TUnitBatch() { std::filesystem::remove_all(dir_); }
  TUnitBatch(const TUnitBatch&) = delete;
  TUnitBatch& operator=(const TUnitBatch&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }

  // Adds an INI or XML source text (written to a file of the folder) or a registry key
  // (the registry must hold it already); builds its structure and returns the source, so
  // that the caller can retype settings before Generate.
  TBatchSource& Add(TSourceKind kind, const std::string& text) {
    auto& source = sources_.emplace_back(std::make_unique<TBatchSource>());
    source->Name = "Unit" + std::to_string(sources_.size());
    source->Kind = kind;
    if (kind == TSourceKind::skRegistry) {
      source->Reader = std::make_unique<TRegStructureGenerator>(text);
    } else {
      source->File = (dir_ / (source->Name + (kind == TSourceKind::skIni ? ".ini" : ".xml"))).string();
      std::ofstream(source->File, std::ios::binary) << text;
      source->Before = text;
      if (kind == TSourceKind::skIni)
        source->Reader = std::make_unique<TIniStructureGenerator>(source->File);
      else
        source->Reader = std::make_unique<TXMLStructureGenerator>(source->File, true);
    }
    source->Reader->BuildStructure();
    return *source;
  }

  // Writes both units of every source (a refusal is kept as the source's message), then
  // compiles and runs each language's program twice: unchanged, then with the first
  // setting of every source changed. Checks that each INI file is as before after the
  // first run and differs by that one value after the second.
  void GenerateCompileAndRun() {
    for (auto& source : sources_) Generate(*source);
    std::string output;
    if (RunCommand("command -v fpc", output) == 0) RunPascal();
    RunCpp();
  }

  const std::vector<std::unique_ptr<TBatchSource>>& Sources() const { return sources_; }

 private:
  void Generate(TBatchSource& source) {
    source.First = FirstSetting(*source.Reader->Structure());
    if (source.Kind == TSourceKind::skIni && source.First.Setting != nullptr) {
      const TSetting& setting = *source.First.Setting;
      source.Expected =
          WithIniValue(source.Before, source.First.GroupPath.empty() ? "\\" : source.First.GroupPath,
                       setting.Name(), ChangedValue(setting.PropType(), setting.SourceValue().value_or("")));
    } else {
      source.Expected = source.Before;
    }
    TSettingsCodeWriter pascal;
    pascal.SetGenerator(source.Reader.get());
    pascal.SetFileName(source.Name + ".pas");
    try {
      pascal.Generate();
      std::ofstream(dir_ / "pas" / (source.Name + ".pas"), std::ios::binary) << pascal.Text();
    } catch (const ESettingsCodeWriter& e) {
      source.PascalRefusal = e.Message();
    }
    TSettingsCppWriter cpp;
    cpp.SetGenerator(source.Reader.get());
    cpp.SetFileName(source.Name + ".h");
    // The header's storage keeps the source file itself, as the Pascal unit's does.
    if (!source.File.empty()) cpp.SetStoragePath(source.File);
    try {
      cpp.Generate();
      std::ofstream(dir_ / (source.Name + ".h"), std::ios::binary) << cpp.Text();
    } catch (const ESettingsCodeWriter& e) {
      source.CppRefusal = e.Message();
    }
  }

  // The INI files after a run, checked against what they must hold.
  void CheckFiles(bool changed, const char* language, bool (*ran)(const TBatchSource&)) {
    for (const auto& source : sources_) {
      if (source->Kind != TSourceKind::skIni || !ran(*source)) continue;
      std::ifstream in(source->File, std::ios::binary);
      const std::string now{std::istreambuf_iterator<char>(in), {}};
      EXPECT_EQ(now, changed ? source->Expected : source->Before)
          << language << " " << source->Name << (changed ? " after one change" : " unchanged");
      std::ofstream(source->File, std::ios::binary) << source->Before;  // for the next run
    }
  }

  void RunPascal() {
    std::string program = "program Check;\n\nuses\n  SysUtils, TypInfo, NwSettings";
    std::string changes;
    for (const auto& source : sources_) {
      if (!source->PascalRefusal.empty()) continue;
      program += ",\n  " + source->Name;
      if (source->First.Setting != nullptr)
        changes += "    ChangeSetting(" + source->Name + "." +
                   PascalIdentifier(source->Reader->Structure()->Name()) + ", " +
                   PascalStringLiteral(source->First.GroupPath) + ", " +
                   PascalStringLiteral(source->First.Setting->Name()) + ");\n";
    }
    program += ";\n\nbegin\n  if ParamStr(1) = 'change' then\n  begin\n" + changes + "  end;\nend.\n";
    std::ofstream(dir_ / "pas" / "Check.pas", std::ios::binary) << program;
    std::string output;
    const std::string folder = ShellQuoted((dir_ / "pas").string());
    if (RunCommand("cd " + folder + " && fpc -Mdelphi -Sew -vew Check.pas", output) != 0) {
      ADD_FAILURE() << "the generated units do not compile:\n" << output;
      return;
    }
    auto ran = [](const TBatchSource& s) { return s.PascalRefusal.empty(); };
    EXPECT_EQ(RunCommand("cd " + folder + " && ./Check", output), 0) << output;
    CheckFiles(false, "Object Pascal", ran);
    EXPECT_EQ(RunCommand("cd " + folder + " && ./Check change", output), 0) << output;
    CheckFiles(true, "Object Pascal", ran);
  }

  // The headers are compiled in kCppParts translation units side by side (each runs its
  // share of the sources), then linked with a main that runs them all.
  static constexpr int kCppParts = 6;

  void RunCpp() {
    const std::string helper = R"(#include <string>
#include "nw/NwSettings.h"

// Changes the setting `name` of the group at `path` below `root`: one more for numbers,
// an "x" more for texts.
inline void ChangeSetting(::nw::TSettingsGroup* root, const std::string& path, const std::string& name) {
  ::nw::TSettingsGroup* group = root;
  for (size_t start = 0; !path.empty() && start <= path.size();) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    group = group->SubGroupByName(path.substr(start, end - start));
    start = end + 1;
  }
  const ::nw::TPropInfo& info = *group->GetPropList().Find(name);
  switch (info.Kind()) {
    case ::nw::TTypeKind::tkInteger: info.SetOrd(*group, info.GetOrd(*group) + 1); break;
    case ::nw::TTypeKind::tkInt64: info.SetInt64(*group, info.GetInt64(*group) + 1); break;
    default: info.SetString(*group, info.GetString(*group) + "x"); break;
  }
}
)";
    std::ofstream(dir_ / "change.h", std::ios::binary) << helper;
    std::vector<std::string> parts(kCppParts);
    for (int p = 0; p < kCppParts; ++p)
      parts[static_cast<size_t>(p)] = "#include \"change.h\"\n";
    std::vector<std::string> bodies(kCppParts);
    int next = 0;
    for (const auto& source : sources_) {
      if (!source->CppRefusal.empty()) continue;
      const auto p = static_cast<size_t>(next++ % kCppParts);
      parts[p] += "#include \"" + source->Name + ".h\"\n";
      std::string& body = bodies[p];
      body += "  " + source->Name + "::InitializeSettings();\n";
      if (source->First.Setting != nullptr)
        body += "  if (change) ChangeSetting(" + source->Name + "::" +
                source->Reader->Structure()->Name() + ".get(), " +
                CppStringLiteral(source->First.GroupPath) + ", " +
                CppStringLiteral(source->First.Setting->Name()) + ");\n";
      body += "  " + source->Name + "::FinalizeSettings();\n";
    }
    std::string main = "#include <cstring>\n\n";
    std::string calls;
    for (int p = 0; p < kCppParts; ++p) {
      const std::string run = "RunPart" + std::to_string(p);
      std::ofstream(dir_ / ("part" + std::to_string(p) + ".cpp"), std::ios::binary)
          << parts[static_cast<size_t>(p)] << "\nvoid " << run << "(bool change) {\n  (void)change;\n"
          << bodies[static_cast<size_t>(p)] << "}\n";
      main += "void " + run + "(bool change);\n";
      calls += "  " + run + "(change);\n";
    }
    main += "\nint main(int argc, char** argv) {\n  const bool change = argc > 1 && std::strcmp(argv[1], \"change\") == 0;\n" +
            calls + "  return 0;\n}\n";
    std::ofstream(dir_ / "main.cpp", std::ios::binary) << main;
    const std::string compiler = std::string(NW_CXX_COMPILER) + " " + NW_CXX_FLAGS + RuntimeIncludeOptions();
    const std::string folder = ShellQuoted(dir_.string());
    std::string command = "cd " + folder + " || exit 1; ";
    for (int p = 0; p < kCppParts; ++p) {
      const std::string part = "part" + std::to_string(p);
      command += "{ " + compiler + " -c " + part + ".cpp -o " + part + ".o > " + part + ".log 2>&1 || echo " +
                 part + " >> failed; } & ";
    }
    command += "wait; if [ -e failed ]; then cat part*.log; exit 1; fi; " + compiler +
               " main.cpp part*.o -o program " + ShellQuoted(NW_RUNTIME_LIBRARY) + " -Wl,-rpath," +
               ShellQuoted(std::filesystem::path(NW_RUNTIME_LIBRARY).parent_path().string());
    std::string output;
    if (RunCommand(command, output) != 0) {
      ADD_FAILURE() << "the generated headers do not compile:\n" << output.substr(0, 4000);
      return;
    }
    auto ran = [](const TBatchSource& s) { return s.CppRefusal.empty(); };
    const std::string run = "cd " + folder + " && ./program";
    EXPECT_EQ(RunCommand(run, output), 0) << output;
    CheckFiles(false, "C++", ran);
    EXPECT_EQ(RunCommand(run + " change", output), 0) << output;
    CheckFiles(true, "C++", ran);
  }

  std::filesystem::path dir_;
  std::vector<std::unique_ptr<TBatchSource>> sources_;
};

}  // namespace nw::test
