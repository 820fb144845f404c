// The XML library and the XML storage against pugixml and tinyxml2. The library: parsing
// and printing a settings-shaped document (1,000 group elements of 100 attributes each,
// about 10 MB of text), and the growth of name lookups and appends in lists of up to
// 100,000 entries. The storage: LoadAll and SaveAll of a tree of 1,000 groups of 100
// settings of mixed kinds, against pugixml (finding each element and attribute by name,
// and with its sibling hint) and tinyxml2 mapping the same tree from the same file, in a
// folder in memory and in one on disk.
//
// Every round runs each contender once, in rotating order; the summary gives medians of
// per-round ratios (see BenchRounds.h); --benchmark_repetitions=N sets the number of rounds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <pugixml.hpp>
#include <stdexcept>

#include "BenchRounds.h"
#include "BenchTree.h"
#include "nw/MyXML.h"
#include "nw/NwSettingsMyXML.h"

using namespace nw;

namespace {

const int kGroups = 1000;
const int kSettings = 100;

// The document as our writer gives it: one line.
const std::string& SettingsText() {
  static const std::string text = [] {
    IPtr<IMyXMLDocument> doc = NewXMLDocument();
    doc->SetNode(IPtr<IMyXMLNode>(new TMyXMLNode("Settings", nullptr)));
    IPtr<IMyXMLNodes> groups = doc->GetNode()->GetChildren();
    for (int g = 0; g < kGroups; ++g) {
      IPtr<IMyXMLAttributes> attrs = groups->NewNode("Group" + std::to_string(g))->GetAttributes();
      for (int s = 0; s < kSettings; ++s)
        attrs->SetAttributes("Setting" + std::to_string(s),
                             "value " + std::to_string(g * kSettings + s) +
                                 " of a typical setting, with <tags> & \"quotes\" inside it");
    }
    return doc->GetAsString();
  }();
  return text;
}

// The same document with every attribute and element on a line of its own (100,000 lines).
const std::string& SettingsLines() {
  static const std::string text = [] {
    std::string lines;
    for (char c : SettingsText()) {
      lines += c;
      if (c == '"' && lines.size() > 2 && lines[lines.size() - 2] != '=') lines += "\r\n";
      if (c == '>') lines += '\n';
    }
    return lines;
  }();
  return text;
}

std::string FileFor(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string("xml_bench_") + std::to_string(::getpid()) + "_" + name))
      .string();
}

void SetMegabytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_MyXML_SetAsString(benchmark::State& state) {
  const std::string& text = SettingsText();
  for (auto _ : state) {
    IPtr<IMyXMLDocument> doc = NewXMLDocument();
    doc->SetAsString(text);
    benchmark::DoNotOptimize(doc->GetNode().get());
  }
  SetMegabytes(state, text.size());
}

void BM_MyXML_GetAsString(benchmark::State& state) {
  IPtr<IMyXMLDocument> doc = NewXMLDocument();
  doc->SetAsString(SettingsText());
  for (auto _ : state) benchmark::DoNotOptimize(doc->GetAsString());
  SetMegabytes(state, SettingsText().size());
}

void BM_MyXML_LoadFromFile(benchmark::State& state) {
  const std::string file = FileFor("load.xml");
  std::ofstream(file, std::ios::binary) << SettingsLines();
  for (auto _ : state) {
    IPtr<IMyXMLDocument> doc = NewXMLDocument();
    doc->LoadFromFile(file);
    benchmark::DoNotOptimize(doc->GetNode().get());
  }
  SetMegabytes(state, SettingsLines().size());
  std::filesystem::remove(file);
}

void BM_MyXML_SaveToFile(benchmark::State& state) {
  const std::string file = FileFor("save.xml");
  IPtr<IMyXMLDocument> doc = NewXMLDocument();
  doc->SetAsString(SettingsText());
  for (auto _ : state) doc->SaveToFile(file);
  SetMegabytes(state, SettingsText().size());
  std::filesystem::remove(file);
}

void BM_Pugixml_Parse(benchmark::State& state) {
  const std::string& text = SettingsText();
  for (auto _ : state) {
    pugi::xml_document doc;
    doc.load_buffer(text.data(), text.size());
    benchmark::DoNotOptimize(doc.first_child());
  }
  SetMegabytes(state, text.size());
}

// Collects pugixml's output in a string.
struct TStringWriter : pugi::xml_writer {
  std::string Text;
  void write(const void* data, size_t size) override {
    Text.append(static_cast<const char*>(data), size);
  }
};

void BM_Pugixml_Print(benchmark::State& state) {
  pugi::xml_document doc;
  doc.load_buffer(SettingsText().data(), SettingsText().size());
  for (auto _ : state) {
    TStringWriter writer;
    doc.save(writer, "", pugi::format_raw);
    benchmark::DoNotOptimize(writer.Text);
  }
  SetMegabytes(state, SettingsText().size());
}

void BM_Tinyxml2_Parse(benchmark::State& state) {
  const std::string& text = SettingsText();
  for (auto _ : state) {
    tinyxml2::XMLDocument doc;
    doc.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(doc.RootElement());
  }
  SetMegabytes(state, text.size());
}

void BM_Tinyxml2_Print(benchmark::State& state) {
  tinyxml2::XMLDocument doc;
  doc.Parse(SettingsText().data(), SettingsText().size());
  for (auto _ : state) {
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    benchmark::DoNotOptimize(printer.CStr());
  }
  SetMegabytes(state, SettingsText().size());
}

// Appending n children and n attributes of distinct names, then looking each up by name.
void BM_MyXML_AppendAndLookUp(benchmark::State& state, int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("name" + std::to_string(i));
  for (auto _ : state) {
    IPtr<IMyXMLNode> e(new TMyXMLNode("e", nullptr));
    IPtr<IMyXMLNodes> children = e->GetChildren();
    IPtr<IMyXMLAttributes> attrs = e->GetAttributes();
    for (const std::string& name : names) {
      children->NewNode(name);
      attrs->SetAttributes(name, 1);  // looks the name up before it appends
    }
    for (const std::string& name : names) {
      benchmark::DoNotOptimize(children->GetXMLNode(name).get());
      benchmark::DoNotOptimize(attrs->GetAttributes(name));
    }
  }
}

// ---- the XML storage against peers mapping the same tree ------------------------------

using TXmlTree = nwbench::TBenchTree<1000, 100>;
using nwbench::KindOf;
using nwbench::TKind;

// Where the storage files go: "shm" is a folder in memory, "disk" one on the disk
// ($NW_BENCH_DIR, else the system's temporary folder).
std::string StorageFile(const std::string& place, const char* who) {
  const char* dir = std::getenv("NW_BENCH_DIR");
  std::string folder = place == "shm" ? "/dev/shm"
                       : dir          ? dir
                                      : std::filesystem::temp_directory_path().string();
  return folder + "/nw_xml_bench_" + std::to_string(::getpid()) + "_" + who + ".xml";
}

// Our files of the tree by place, written once each.
std::map<std::string, std::string>& SharedXmlFiles() {
  static std::map<std::string, std::string> files;
  return files;
}

// Our file of the tree, written once by the storage; every load reads it.
const std::string& SharedXmlFile(const std::string& place) {
  std::map<std::string, std::string>& files = SharedXmlFiles();
  auto found = files.find(place);
  if (found != files.end()) return found->second;
  std::string file = StorageFile(place, "shared");
  TXmlTree tree;
  tree.Fill(0);
  IPtr<TXMLSettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), file))->SaveAll(tree.Top());
  return files[place] = file;
}

void StorageLoad(benchmark::State& state, std::string place) {
  TXmlTree tree;
  const std::string& file = SharedXmlFile(place);
  for (auto _ : state)
    IPtr<TXMLSettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), file))->LoadAll(tree.Top());
  if (!tree.Holds(0)) state.SkipWithError("loaded the wrong values");
}

// SaveAll over an existing file (which the storage reads first), or to a file not there
// yet; every save changes every value.
void StorageSave(benchmark::State& state, std::string place, bool overFile) {
  TXmlTree tree;
  std::string file = StorageFile(place, "ours");
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    tree.Fill(round ^= 1);
    if (overFile)
      IPtr<TXMLSettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), file))
          ->SaveAll(tree.Top());
    else
      std::filesystem::remove(file);
    tree.Fill(round ^= 1);
    state.ResumeTiming();
    IPtr<TXMLSettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), file))->SaveAll(tree.Top());
  }
  std::filesystem::remove(file);
}

std::vector<std::string> Keys() {
  std::vector<std::string> keys;
  for (size_t i = 0; i < size_t(TXmlTree::SettingCount); ++i)
    keys.push_back(nwbench::SettingName(i));
  return keys;
}

// pugixml reading one group: each setting's attribute found by name, or, with `hint`, with
// pugixml's sibling hint (the attribute after the last one found is tried first).
template <class Group>
void PugiRead(const pugi::xml_node& element, Group& group, const std::vector<std::string>& keys,
              bool hint) {
  pugi::xml_attribute next = element.first_attribute();
  for (size_t i = 0; i < keys.size(); ++i) {
    pugi::xml_attribute a =
        hint ? element.attribute(keys[i].c_str(), next) : element.attribute(keys[i].c_str());
    if (!a) continue;
    switch (KindOf(i)) {
      case TKind::kText:
        group.texts[i] = a.value();
        break;
      case TKind::kFloat:
        group.floats[i] = a.as_double();
        break;
      case TKind::kInt:
        group.ints[i] = a.as_int();
        break;
    }
  }
}

void PugiLoad(benchmark::State& state, std::string place, bool hint) {
  TXmlTree tree;
  const std::string& file = SharedXmlFile(place);
  const std::vector<std::string> keys = Keys();
  for (auto _ : state) {
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str())) state.SkipWithError("pugixml could not load");
    pugi::xml_node root = doc.document_element();
    pugi::xml_node element = root.first_child();
    for (size_t g = 0; g < size_t(TXmlTree::GroupCount); ++g) {
      const char* name = tree.Section(g).c_str();
      // With the hint, the next sibling is tried before a search by name.
      if (!hint || !element || std::strcmp(element.name(), name) != 0) element = root.child(name);
      if (element) PugiRead(element, tree.Group(g), keys, hint);
      element = element.next_sibling();
    }
  }
  if (!tree.Holds(0)) state.SkipWithError("loaded the wrong values");
}

// pugixml writing the tree as the storage does: the same declaration, elements and
// attributes, on one line. Over the file it reads the file first and sets the attributes
// it finds there by name, appending the missing ones.
void PugiWrite(const TXmlTree& tree, const std::vector<std::string>& keys, const std::string& file,
               bool overFile, bool flushed) {
  pugi::xml_document doc;
  if (overFile && !doc.load_file(file.c_str(), pugi::parse_default | pugi::parse_declaration))
    throw std::runtime_error("pugixml could not load " + file);
  if (!overFile) {
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("standalone") = "no";
    doc.append_child("Settings");
  }
  pugi::xml_node root = doc.document_element();
  for (size_t g = 0; g < size_t(TXmlTree::GroupCount); ++g) {
    const char* name = tree.Section(g).c_str();
    pugi::xml_node element = overFile ? root.child(name) : pugi::xml_node();
    if (!element) element = root.append_child(name);
    const auto& group = tree.Group(g);
    for (size_t i = 0; i < keys.size(); ++i) {
      pugi::xml_attribute a = overFile ? element.attribute(keys[i].c_str()) : pugi::xml_attribute();
      if (!a) a = element.append_attribute(keys[i].c_str());
      switch (KindOf(i)) {
        case TKind::kText:
          a.set_value(group.texts[i].c_str());
          break;
        case TKind::kFloat:
          a.set_value(nwbench::ShortestText(group.floats[i]).c_str());
          break;
        case TKind::kInt:
          a.set_value(group.ints[i]);
          break;
      }
    }
  }
  if (!flushed) {
    if (!doc.save_file(file.c_str(), "", pugi::format_raw))
      throw std::runtime_error("pugixml could not save " + file);
    return;
  }
  // As our saves do: a temporary beside the file, flushed to the disk, renamed over it.
  std::string temporary = file + ".tmp";
  if (!doc.save_file(temporary.c_str(), "", pugi::format_raw))
    throw std::runtime_error("pugixml could not save " + temporary);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CLOEXEC);
  bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!synced || std::rename(temporary.c_str(), file.c_str()) != 0)
    throw std::runtime_error("could not flush and replace " + file);
}

void PugiSave(benchmark::State& state, std::string place, bool overFile, bool flushed) {
  TXmlTree tree;
  std::string file = StorageFile(place, flushed ? "pugixml_flushed" : "pugixml");
  const std::vector<std::string> keys = Keys();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    tree.Fill(round ^= 1);
    if (overFile)
      PugiWrite(tree, keys, file, false, false);
    else
      std::filesystem::remove(file);
    tree.Fill(round ^= 1);
    state.ResumeTiming();
    PugiWrite(tree, keys, file, overFile, flushed);
  }
  std::filesystem::remove(file);
}

void Tinyxml2Load(benchmark::State& state, std::string place) {
  TXmlTree tree;
  const std::string& file = SharedXmlFile(place);
  const std::vector<std::string> keys = Keys();
  for (auto _ : state) {
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(file.c_str()) != tinyxml2::XML_SUCCESS)
      state.SkipWithError("tinyxml2 could not load");
    tinyxml2::XMLElement* root = doc.RootElement();
    for (size_t g = 0; root && g < size_t(TXmlTree::GroupCount); ++g) {
      const tinyxml2::XMLElement* element = root->FirstChildElement(tree.Section(g).c_str());
      if (!element) continue;
      auto& group = tree.Group(g);
      for (size_t i = 0; i < keys.size(); ++i) {
        const tinyxml2::XMLAttribute* a = element->FindAttribute(keys[i].c_str());
        if (!a) continue;
        switch (KindOf(i)) {
          case TKind::kText:
            group.texts[i] = a->Value();
            break;
          case TKind::kFloat:
            group.floats[i] = a->DoubleValue();
            break;
          case TKind::kInt:
            group.ints[i] = a->IntValue();
            break;
        }
      }
    }
  }
  if (!tree.Holds(0)) state.SkipWithError("loaded the wrong values");
}

// The file's text without the space our format writes before the ">" of a tag without
// attributes, the "/>" of an empty element and the "?>" of the declaration, which
// pugixml's one-line output does not write.
std::string ReadFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string tight;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == ' ' && i + 1 < text.size() &&
          (text[i + 1] == '>' || text[i + 1] == '?' || text.compare(i + 1, 2, "/>") == 0)))
      tight += text[i];
  return tight;
}

// Whether pugixml writes the same text as the storage for the same values, new and over
// the file (the second written as the flushed contender writes).
void CompareTexts() {
  TXmlTree tree;
  tree.Fill(0);
  std::string ours = StorageFile("shm", "text_ours"), peer = StorageFile("shm", "text_pugixml");
  IPtr<TXMLSettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), ours))->SaveAll(tree.Top());
  PugiWrite(tree, Keys(), peer, false, false);
  bool fresh = ReadFile(ours) == ReadFile(peer);
  tree.Fill(1);
  IPtr<TXMLSettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), ours))->SaveAll(tree.Top());
  PugiWrite(tree, Keys(), peer, true, true);
  bool over = ReadFile(ours) == ReadFile(peer);
  std::printf(
      "pugixml writes the same text as the storage (but for the spaces our format puts "
      "before '>', '/>' and '?>'): new file %s, over the file %s\n",
      fresh ? "yes" : "NO", over ? "yes" : "NO");
  std::filesystem::remove(ours);
  std::filesystem::remove(peer);
}

const char* kPlaces[] = {"shm", "disk"};

void RegisterCases() {
  auto add = [](const std::string& name, auto fn, auto... args) {
    benchmark::RegisterBenchmark(name.c_str(), fn, args...)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  };
  add("parse/myxml", BM_MyXML_SetAsString);
  add("parse/pugixml", BM_Pugixml_Parse);
  add("parse/tinyxml2", BM_Tinyxml2_Parse);
  add("print/myxml", BM_MyXML_GetAsString);
  add("print/pugixml", BM_Pugixml_Print);
  add("print/tinyxml2", BM_Tinyxml2_Print);
  add("file/load/myxml", BM_MyXML_LoadFromFile);
  add("file/save/myxml", BM_MyXML_SaveToFile);
  for (int n : {1000, 10000, 100000})
    add("lookup/myxml/" + std::to_string(n), BM_MyXML_AppendAndLookUp, n);
  for (std::string place : kPlaces) {
    add("LoadAll/storage/" + place, StorageLoad, place);
    add("LoadAll/pugixml_by_name/" + place, PugiLoad, place, false);
    add("LoadAll/pugixml_hint/" + place, PugiLoad, place, true);
    add("LoadAll/tinyxml2/" + place, Tinyxml2Load, place);
    add("SaveAll_over/storage/" + place, StorageSave, place, true);
    add("SaveAll_over/pugixml/" + place, PugiSave, place, true, false);
    add("SaveAll_over/pugixml_flushed/" + place, PugiSave, place, true, true);
    add("SaveAll_new/storage/" + place, StorageSave, place, false);
    add("SaveAll_new/pugixml/" + place, PugiSave, place, false, false);
    add("SaveAll_new/pugixml_flushed/" + place, PugiSave, place, false, true);
  }
}

std::vector<std::vector<std::string>> Comparisons() {
  std::vector<std::vector<std::string>> all = {
      {"parse/myxml", "parse/pugixml", "parse/tinyxml2"},
      {"print/myxml", "print/pugixml", "print/tinyxml2"},
      {"file/load/myxml"},
      {"file/save/myxml"},
      {"lookup/myxml/1000", "lookup/myxml/10000", "lookup/myxml/100000"}};
  for (std::string place : kPlaces) {
    all.push_back({"LoadAll/storage/" + place, "LoadAll/pugixml_by_name/" + place,
                   "LoadAll/pugixml_hint/" + place, "LoadAll/tinyxml2/" + place});
    all.push_back({"SaveAll_over/storage/" + place, "SaveAll_over/pugixml/" + place,
                   "SaveAll_over/pugixml_flushed/" + place});
    all.push_back({"SaveAll_new/storage/" + place, "SaveAll_new/pugixml/" + place,
                   "SaveAll_new/pugixml_flushed/" + place});
  }
  return all;
}

void PrintSummary(const nwbench::TRounds& rounds) {
  auto ratio = [&](const char* label, const std::string& ours, const std::string& peer) {
    nwbench::TSpread r = rounds.Ratio(ours, peer);
    if (r.rounds) std::printf("  %-44s %s\n", label, nwbench::ShowSpread(r).c_str());
  };
  std::printf(
      "\n%d rounds; ratio = our time / the peer's, median (min-max) of per-round ratios; "
      "below 1 we are faster.\n",
      rounds.Rounds());
  ratio("SetAsString / pugixml parse", "parse/myxml", "parse/pugixml");
  ratio("SetAsString / tinyxml2 parse", "parse/myxml", "parse/tinyxml2");
  ratio("GetAsString / pugixml print", "print/myxml", "print/pugixml");
  ratio("GetAsString / tinyxml2 print", "print/myxml", "print/tinyxml2");
  double small = rounds.Seconds("lookup/myxml/1000").median;
  double large = rounds.Seconds("lookup/myxml/100000").median;
  if (small > 0 && large > 0)
    std::printf("  append and look up 1,000 -> 100,000 names: %.1f times (linear: 100)\n",
                large / small);
  std::printf(
      "\nXML storage, 1,000 groups x 100 settings. Our saves flush the file to the disk "
      "(fsync) before replacing it; pugixml's do not flush, \"pugixml flushed\" writes a "
      "temporary, flushes it and renames it over the file as ours do.\n");
  for (std::string place : kPlaces) {
    std::printf(" %s:\n", place == "shm" ? "in memory (/dev/shm)" : "on disk");
    ratio("LoadAll / pugixml by name", "LoadAll/storage/" + place,
          "LoadAll/pugixml_by_name/" + place);
    ratio("LoadAll / pugixml with its sibling hint", "LoadAll/storage/" + place,
          "LoadAll/pugixml_hint/" + place);
    ratio("LoadAll / tinyxml2", "LoadAll/storage/" + place, "LoadAll/tinyxml2/" + place);
    ratio("SaveAll over the file / pugixml", "SaveAll_over/storage/" + place,
          "SaveAll_over/pugixml/" + place);
    ratio("SaveAll over the file / pugixml flushed", "SaveAll_over/storage/" + place,
          "SaveAll_over/pugixml_flushed/" + place);
    ratio("SaveAll, no file yet / pugixml", "SaveAll_new/storage/" + place,
          "SaveAll_new/pugixml/" + place);
    ratio("SaveAll, no file yet / pugixml flushed", "SaveAll_new/storage/" + place,
          "SaveAll_new/pugixml_flushed/" + place);
  }
}

}  // namespace

int main(int argc, char** argv) {
  FormatSettings().DecimalSeparator = '.';  // the peers read floats in the C locale
  nwbench::TRounds rounds(argc, argv, 5);
  RegisterCases();
  CompareTexts();
  std::printf("Settings document: %zu bytes on one line, %zu bytes on %zu lines\n",
              SettingsText().size(), SettingsLines().size(),
              size_t(std::count(SettingsLines().begin(), SettingsLines().end(), '\n')));
  rounds.Run(Comparisons());
  for (const auto& [place, file] : SharedXmlFiles()) std::filesystem::remove(file);
  PrintSummary(rounds);
  benchmark::Shutdown();
  return 0;
}
