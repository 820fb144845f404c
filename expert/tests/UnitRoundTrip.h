// Generated units run against their sources: a batch of INI files, XML files, typed XML
// and registry branches, each read into a structure, written as an Object Pascal unit and
// as a C++ header, then compiled (Free Pascal in Delphi mode against the test suite's own
// Pascal units in data/pascal; the build's C++ compiler against the runtime)
// into one program per language that loads every unit's source and saves it again, once unchanged
// and once with one setting changed (every header is also compiled with g++ and clang++
// under strict warnings, see StrictCompile.h). Afterwards each source must hold what it held
// before, and then differ by that one value.
//
// The test suite's Pascal registry storage works on a text file: the batch exports the
// registry branches into it before the program runs and imports them back afterwards. A
// unit from typed XML has no file: its program saves the tree into the storage's
// document and writes the root element's text into UnitN.out, which stands for the
// source. Pascal units from typed XML are written with the source's values as defaults,
// since their storage starts on an empty document.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "NwSettingsCodeWriter.h"
#include "NwSettingsCppWriter.h"
#include "NwSettingsStructureGenerators.h"
#include "ProcessSupport.h"
#include "StrictCompile.h"
#include "nw/platform/RegText.h"
#include "nw/platform/Registry.h"

namespace nw::test {

enum class TSourceKind { skIni, skXml, skTypedXml, skRegistry };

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
      if (IsChangeable(type.Settings().GetElems(i)->PropType()))
        return {type.Settings().GetElems(i), path};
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

// The parts of a path of storage names joined by "\\"; none for the empty path.
inline std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  for (size_t start = 0; !path.empty() && start <= path.size();) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The XML `text` with the attribute `name` of the element at `path` below the root set to
// `value`, in the library's text form: the whole document, or only the root element.
inline std::string WithXmlValue(const std::string& text, bool wholeDocument,
                                const std::string& path, const std::string& name,
                                const std::string& value) {
  IPtr<IMyXMLDocument> document = NewXMLDocument();
  document->SetAsString(text);
  IPtr<IMyXMLNode> element = document->GetNode();
  for (const std::string& part : PathParts(path))
    element = element->GetChildren()->GetXMLNode(TVariant(part));
  element->GetAttributes()->SetAttributes(TVariant(name), TVariant(value));
  return wholeDocument ? document->GetAsString() : document->GetNode()->GetAsString();
}

// Calls `visit` with every group type of the structure below `root` and the storage path
// of its group (names joined by "\\", empty for the root).
template <class Visit>
void ForEachGroup(const TGroupLink& root, const std::string& path, Visit visit) {
  const TGroupType* type = root.GroupType();
  if (type == nullptr) return;
  visit(*type, path);
  for (int i = 0; i < type->GroupLinks().Count(); ++i) {
    const TGroupLink& sub = *type->GroupLinks().GetElems(i);
    ForEachGroup(sub, path.empty() ? sub.Path() : path + "\\" + sub.Path(), visit);
  }
}

// Bytes as hex digits, "-" for none: the field form of the Pascal registry storage's file.
inline std::string HexField(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : bytes) text += {kDigits[c >> 4], kDigits[c & 15]};
  return text.empty() ? "-" : text;
}

inline std::string UnhexField(const std::string& text) {
  std::string bytes;
  if (text == "-") return bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    bytes += char(std::stoi(text.substr(i, 2), nullptr, 16));
  return bytes;
}

// The branch at `path` below HKEY_CURRENT_USER as lines of the Pascal registry storage's file: a
// "K" line per key, then a "V" line per value in written order, then the sub-keys.
inline void ExportBranchLines(TRegistry& registry, const std::string& path, std::string& lines) {
  if (!registry.OpenKeyReadOnly("\\" + path)) return;
  lines += "K " + HexField("HKEY_CURRENT_USER\\" + path) + "\n";
  TStringList names, keys;
  registry.GetValueNames(names);
  for (int i = 0; i < names.Count(); ++i) {
    const TRegValue value = *registry.ReadValue(names[i]);
    lines += "V " + HexField(names[i]) + " " + std::to_string(uint32_t(value.Type)) + " " +
             HexField(value.Data) + "\n";
  }
  registry.GetKeyNames(keys);
  registry.CloseKey();
  for (int i = 0; i < keys.Count(); ++i) ExportBranchLines(registry, path + "\\" + keys[i], lines);
}

// Writes the keys and values of the Pascal registry storage's file into the registry, in file
// order.
inline void ImportBranchLines(const std::string& lines) {
  TRegistry registry;
  const std::string root = "HKEY_CURRENT_USER\\";
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    std::vector<std::string> fields;
    for (size_t f = start; f <= end;) {
      size_t blank = lines.find(' ', f);
      if (blank == std::string::npos || blank > end) blank = end;
      fields.push_back(lines.substr(f, blank - f));
      f = blank + 1;
    }
    start = end + 1;
    if (fields[0] == "K") {
      const std::string key = UnhexField(fields[1]);
      EXPECT_EQ(key.rfind(root, 0), 0u) << key;
      registry.OpenKey("\\" + key.substr(root.size()), true);
    } else if (fields[0] == "V" && fields.size() == 4) {
      registry.WriteValue(UnhexField(fields[1]),
                          {TRegValueType(std::stoul(fields[2])), UnhexField(fields[3])});
    }
  }
  registry.CloseKey();
}

// One source of a batch with its reader and what each language made of it.
struct TBatchSource {
  std::string Name;  // unit name and namespace: UnitN
  TSourceKind Kind;
  std::string File;    // INI or XML file; empty for typed XML and the registry
  std::string Branch;  // a registry source's key below HKEY_CURRENT_USER
  std::unique_ptr<TStructureGenerator> Reader;
  std::string PascalRefusal, CppRefusal;  // the writer's message when it refused
  // What the source holds (file text, root element text, or the branch as .reg text)
  // before a run, which a save without change must leave, and after the one change.
  std::string Before, Expected;
  TFirstSetting First;
};

// A batch of sources in a scratch folder, all generated, compiled and run together.
// Registry sources need a private registry (TTempRegistry) for the batch's lifetime.
class TUnitBatch {
 public:
  TUnitBatch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nwbatchXXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    std::filesystem::create_directories(dir_ / "pas");
    for (const auto& stub :
         std::filesystem::directory_iterator(std::filesystem::path(NW_TEST_DATA) / "pascal"))
      std::filesystem::copy_file(stub.path(), dir_ / "pas" / stub.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
  }
  ~TUnitBatch() { std::filesystem::remove_all(dir_); }
  TUnitBatch(const TUnitBatch&) = delete;
  TUnitBatch& operator=(const TUnitBatch&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }

  // Adds an INI or XML source text (written to a file of the folder), typed XML, or a
  // registry key below HKEY_CURRENT_USER (the registry must hold it already); builds its
  // structure and returns the source, so that the caller can retype settings before
  // GenerateCompileAndRun. XML is put into the library's text form first (one line, as it
  // writes it), which a save without change must give back as it was.
  TBatchSource& Add(TSourceKind kind, const std::string& given) {
    std::string text = given;
    if (kind == TSourceKind::skXml || kind == TSourceKind::skTypedXml) {
      IPtr<IMyXMLDocument> document = NewXMLDocument();
      document->SetAsString(given);
      text =
          kind == TSourceKind::skXml ? document->GetAsString() : document->GetNode()->GetAsString();
    }
    auto& source = sources_.emplace_back(std::make_unique<TBatchSource>());
    source->Name = "Unit" + std::to_string(sources_.size());
    source->Kind = kind;
    switch (kind) {
      case TSourceKind::skRegistry: {
        const std::string root = "HKEY_CURRENT_USER\\";
        EXPECT_EQ(text.rfind(root, 0), 0u) << text;
        source->Branch = text.substr(root.size());
        source->Reader = std::make_unique<TRegStructureGenerator>(text);
        source->Before = ExportRegText(HKEY_CURRENT_USER, source->Branch);
        break;
      }
      case TSourceKind::skTypedXml:
        source->Reader = std::make_unique<TXMLStructureGenerator>(text, false);
        source->Before = text;
        break;
      case TSourceKind::skIni:
      case TSourceKind::skXml:
        source->File =
            (dir_ / (source->Name + (kind == TSourceKind::skIni ? ".ini" : ".xml"))).string();
        std::ofstream(source->File, std::ios::binary) << text;
        source->Before = text;
        if (kind == TSourceKind::skIni)
          source->Reader = std::make_unique<TIniStructureGenerator>(source->File);
        else
          source->Reader = std::make_unique<TXMLStructureGenerator>(source->File, true);
        break;
    }
    source->Reader->BuildStructure();
    return *source;
  }

  // Writes both units of every source (a refusal is kept as the source's message), then
  // compiles each language's program and runs it twice: unchanged, then with the first
  // setting of every source changed. Checks after each run that every source holds what
  // it must.
  void GenerateCompileAndRun() {
    for (auto& source : sources_) Generate(*source);
    std::string output;
    const bool pascal = RunCommand("command -v fpc", output) == 0;
    if (pascal) WritePascalProgram();
    WriteCppProgram();
    const std::string folder = ShellQuoted(dir_.string());
    // Free Pascal builds its program while the C++ parts compile.
    std::string command = "cd " + folder + " || exit 1; ";
    if (pascal)
      command +=
          "{ cd pas && fpc -Mdelphi -Sew -vew Check.pas > ../fpc.log 2>&1 || touch ../fpc.failed; "
          "} & ";
    // Every header also as a strict project compiles it, while the program is built.
    command += StrictSyntaxChecks("strict.cpp") + CppBuildCommand();
    const bool cppBuilt = RunCommand(command, output) == 0;
    if (std::filesystem::exists(dir_ / kStrictFailures))
      ADD_FAILURE() << "the generated headers do not compile under strict warnings:\n"
                    << ReadText(dir_ / kStrictFailures);
    if (pascal) {
      if (std::filesystem::exists(dir_ / "fpc.failed"))
        ADD_FAILURE() << "the generated units do not compile:\n" << ReadText(dir_ / "fpc.log");
      else
        RunAndCheck(true);
    }
    if (!cppBuilt)
      ADD_FAILURE() << "the generated headers do not compile:\n" << output.substr(0, 4000);
    else
      RunAndCheck(false);
  }

  const std::vector<std::unique_ptr<TBatchSource>>& Sources() const { return sources_; }

 private:
  static std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  void Generate(TBatchSource& source) {
    source.First = FirstSetting(*source.Reader->Structure());
    Expect(source);
    TSettingsCodeWriter pascal;
    pascal.SetGenerator(source.Reader.get());
    pascal.SetFileName(source.Name + ".pas");
    // A storage on typed XML starts on an empty document: the values come as defaults.
    pascal.SetAssignDefaults(source.Kind == TSourceKind::skTypedXml);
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

  // What the source must hold after the one change.
  void Expect(TBatchSource& source) {
    source.Expected = source.Before;
    const TSetting* setting = source.First.Setting;
    if (source.Kind == TSourceKind::skRegistry) {
      ExpectRegistry(source);
      return;
    }
    if (setting == nullptr) return;
    const std::string value =
        ChangedValue(setting->PropType(), setting->SourceValue().value_or(""));
    if (source.Kind == TSourceKind::skIni)
      source.Expected = WithIniValue(source.Before,
                                     source.First.GroupPath.empty() ? "\\" : source.First.GroupPath,
                                     setting->Name(), value);
    else
      source.Expected = WithXmlValue(source.Before, source.Kind == TSourceKind::skXml,
                                     source.First.GroupPath, setting->Name(), value);
  }

  // Works the expectation of the change out on the registry itself, then puts the branch
  // back: one more for a number, an "x" more for a text (which keeps its data type, a plain
  // or an expandable string).
  void ExpectRegistry(TBatchSource& source) {
    if (const TSetting* setting = source.First.Setting) {
      TRegistry registry;
      registry.OpenKey("\\" + RegistryKey(source, source.First.GroupPath), false);
      const std::string& name = setting->Name();
      if (setting->PropType() == TPropType::ptInteger) {
        registry.WriteInteger(name, int32_t(uint32_t(registry.ReadInteger(name)) + 1));
      } else if (setting->PropType() == TPropType::ptInt64) {
        TRegValue value = *registry.ReadValue(name);
        uint64_t number = 0;
        for (int b = 7; b >= 0; --b) number = number << 8 | uint8_t(value.Data[size_t(b)]);
        ++number;
        for (size_t b = 0; b < 8; ++b) value.Data[b] = char(number >> (8 * b));
        registry.WriteValue(name, value);
      } else {
        TRegValue value = *registry.ReadValue(name);
        value.Data += 'x';
        registry.WriteValue(name, value);
      }
      registry.CloseKey();
      source.Expected = ExportRegText(HKEY_CURRENT_USER, source.Branch);
    }
    PutBack(source);
  }

  static std::string RegistryKey(const TBatchSource& source, const std::string& groupPath) {
    return groupPath.empty() ? source.Branch : source.Branch + "\\" + groupPath;
  }

  // Gives the source what it held before any run.
  void PutBack(const TBatchSource& source) {
    switch (source.Kind) {
      case TSourceKind::skIni:
      case TSourceKind::skXml:
        std::ofstream(source.File, std::ios::binary) << source.Before;
        break;
      case TSourceKind::skTypedXml:
        std::filesystem::remove(dir_ / (source.Name + ".out"));
        std::filesystem::remove(dir_ / "pas" / (source.Name + ".out"));
        break;
      case TSourceKind::skRegistry: {
        TRegistry registry;
        registry.DeleteKey("\\" + source.Branch);
        ImportRegText(source.Before);
        break;
      }
    }
  }

  // What the source holds after a run of the language's program.
  std::string Held(const TBatchSource& source, bool pascal) const {
    switch (source.Kind) {
      case TSourceKind::skIni:
      case TSourceKind::skXml:
        return ReadText(source.File);
      case TSourceKind::skTypedXml:
        return ReadText((pascal ? dir_ / "pas" : dir_) / (source.Name + ".out"));
      case TSourceKind::skRegistry:
        try {
          return ExportRegText(HKEY_CURRENT_USER, source.Branch);
        } catch (const Exception& e) {
          return e.Message();
        }
    }
    return {};
  }

  static bool Ran(const TBatchSource& source, bool pascal) {
    return (pascal ? source.PascalRefusal : source.CppRefusal).empty();
  }

  // Runs the language's program without and then with the change, checking every source
  // that it ran after each run and putting it back. The Pascal program's registry is the
  // Pascal registry storage's file, exported from the registry before and imported into
  // it after a run.
  void RunAndCheck(bool pascal) {
    const std::string folder = ShellQuoted((pascal ? dir_ / "pas" : dir_).string());
    for (const bool change : {false, true}) {
      std::set<std::string> branches;
      for (const auto& source : sources_)
        if (!source->Branch.empty()) branches.insert(source->Branch);
      if (pascal) {
        TRegistry registry;
        std::string lines;
        for (const std::string& branch : branches) ExportBranchLines(registry, branch, lines);
        std::ofstream(dir_ / "pas" / "registry.txt", std::ios::binary) << lines;
      }
      std::string output;
      EXPECT_EQ(RunCommand("cd " + folder + " && ./" + (pascal ? "Check" : "program") +
                               (change ? " change" : ""),
                           output),
                0)
          << output;
      if (pascal) {
        TRegistry registry;
        for (const std::string& branch : branches) registry.DeleteKey("\\" + branch);
        ImportBranchLines(ReadText(dir_ / "pas" / "registry.txt"));
      }
      for (const auto& source : sources_) {
        if (!Ran(*source, pascal)) continue;
        EXPECT_EQ(Held(*source, pascal), change ? source->Expected : source->Before)
            << (pascal ? "Object Pascal " : "C++ ") << source->Name
            << (change ? " after one change" : " unchanged") << "\n"
            << source->Before;
      }
      for (const auto& source : sources_) PutBack(*source);
    }
  }

  void WritePascalProgram() {
    std::string program =
        "program Check;\n\nuses\n  SysUtils, TypInfo, NwSettings, NwSettingsMyXML";
    std::string changes, saves;
    for (const auto& source : sources_) {
      if (!source->PascalRefusal.empty()) continue;
      program += ",\n  " + source->Name;
      const std::string root =
          source->Name + "." + PascalIdentifier(source->Reader->Structure()->Name());
      if (source->First.Setting != nullptr)
        changes += "    ChangeSetting(" + root + ", " +
                   PascalStringLiteral(source->First.GroupPath) + ", " +
                   PascalStringLiteral(source->First.Setting->Name()) + ");\n";
      if (source->Kind == TSourceKind::skTypedXml)
        saves += "  SaveElementText(" + source->Name + ".Storage, " + root + ", '" + source->Name +
                 ".out');\n";
    }
    program += ";\n\nbegin\n  if ParamStr(1) = 'change' then\n  begin\n" + changes + "  end;\n" +
               saves + "end.\n";
    std::ofstream(dir_ / "pas" / "Check.pas", std::ios::binary) << program;
  }

  // The headers are compiled in kCppParts translation units side by side (each runs its
  // share of the sources), then linked with a main that runs them all.
  static constexpr int kCppParts = 6;

  void WriteCppProgram() {
    const std::string helper = R"(#include <fstream>
#include <string>

#include "nw/NwSettings.h"
#include "nw/NwSettingsMyXML.h"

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

// Saves the tree into the XML storage, then writes its root element's text to `file`.
inline void SaveElementText(const char* file, ::nw::ISettingsStorage* storage, ::nw::TSettingsGroup* root) {
  storage->SaveAll(root);
  auto& xml = dynamic_cast<::nw::TXMLSettingsStorage&>(*storage);
  std::ofstream(file, std::ios::binary) << xml.FindXMLNode(root, false)->GetAsString();
}
)";
    std::ofstream(dir_ / "change.h", std::ios::binary) << helper;
    std::vector<std::string> parts(kCppParts, "#include \"change.h\"\n");
    std::vector<std::string> bodies(kCppParts);
    std::string strict;
    int next = 0;
    for (const auto& source : sources_) {
      if (!source->CppRefusal.empty()) continue;
      const auto p = static_cast<size_t>(next++ % kCppParts);
      parts[p] += "#include \"" + source->Name + ".h\"\n";
      strict += "#include \"" + source->Name + ".h\"\n";
      std::string& body = bodies[p];
      const std::string root = source->Name + "::" + source->Reader->Structure()->Name() + ".get()";
      body += "  " + source->Name + "::InitializeSettings();\n";
      if (source->First.Setting != nullptr)
        body += "  if (change) ChangeSetting(" + root + ", " +
                CppStringLiteral(source->First.GroupPath) + ", " +
                CppStringLiteral(source->First.Setting->Name()) + ");\n";
      if (source->Kind == TSourceKind::skTypedXml)
        body += "  SaveElementText(\"" + source->Name + ".out\", " + source->Name +
                "::Storage.get(), " + root + ");\n";
      body += "  " + source->Name + "::FinalizeSettings();\n";
    }
    std::string main = "#include <cstring>\n\n";
    std::string calls;
    for (int p = 0; p < kCppParts; ++p) {
      const std::string run = "RunPart" + std::to_string(p);
      std::ofstream(dir_ / ("part" + std::to_string(p) + ".cpp"), std::ios::binary)
          << parts[static_cast<size_t>(p)] << "\nvoid " << run
          << "(bool change) {\n  (void)change;\n"
          << bodies[static_cast<size_t>(p)] << "}\n";
      main += "void " + run + "(bool change);\n";
      calls += "  " + run + "(change);\n";
    }
    main +=
        "\nint main(int argc, char** argv) {\n  const bool change = argc > 1 && "
        "std::strcmp(argv[1], \"change\") == 0;\n" +
        calls + "  return 0;\n}\n";
    std::ofstream(dir_ / "main.cpp", std::ios::binary) << main;
    std::ofstream(dir_ / "strict.cpp", std::ios::binary) << strict;
  }

  // Compiles the parts side by side, waits for them (and whatever else runs in the
  // background), then links the program; fails when a part does not compile.
  std::string CppBuildCommand() const {
    const std::string compiler =
        std::string(NW_CXX_COMPILER) + " " + NW_CXX_FLAGS + RuntimeIncludeOptions();
    std::string command;
    for (int p = 0; p < kCppParts; ++p) {
      const std::string part = "part" + std::to_string(p);
      command += "{ " + compiler + " -c " + part + ".cpp -o " + part + ".o > " + part +
                 ".log 2>&1 || echo " + part + " >> failed; } & ";
    }
    return command + "wait; if [ -e failed ]; then cat part*.log; exit 1; fi; " + compiler +
           " main.cpp part*.o -o program " + ShellQuoted(NW_RUNTIME_LIBRARY) + " -Wl,-rpath," +
           ShellQuoted(std::filesystem::path(NW_RUNTIME_LIBRARY).parent_path().string());
  }

  std::filesystem::path dir_;
  std::vector<std::unique_ptr<TBatchSource>> sources_;
};

}  // namespace nw::test
