// The XML storage's LoadAll and SaveAll against pugixml doing the same work on the same
// tree of 100,000 settings (1,000 groups of 100: in every four one text, one double and two
// integers), on the same file:
//
//   LoadAll          read the file and put every setting into the groups: ours through the
//                    storage; pugixml finding each group element and each attribute by name
//                    ("by name"), or by name with the attribute found last as its hint
//                    ("hint"), converting the text by the setting's kind
//   SaveAll (file)   a storage that loaded the file saves the tree into it again: every value
//                    replaced in place; pugixml sets each attribute of the loaded document
//   SaveAll (new)    a fresh storage saves the tree to a file that does not exist; pugixml
//                    builds the document from nothing
//
// Both sides write the whole file through a temporary file that is flushed (fsync) and then
// renamed over the file. Every round runs every contender once, in an order that rotates
// from round to round; the figures are medians of the per-round ratios ours / pugixml
// (below 1: we are faster). The file goes to $NW_BENCH_DIR, else /dev/shm, else the
// temporary folder; run it on a disk folder too.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "nw/NwSettingsMyXML.h"

using namespace nw;

namespace {

constexpr int kGroups = 1000;
constexpr int kSettings = 100;

enum class TKind { kText, kReal, kInt };
TKind KindOf(int i) { return i % 4 == 0 ? TKind::kText : i % 4 == 1 ? TKind::kReal : TKind::kInt; }

const std::vector<std::string>& SettingNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (int i = 0; i < kSettings; ++i) list.push_back("Value" + std::to_string(i));
    return list;
  }();
  return names;
}

// A group of 100 settings of the three kinds, in fields that both sides fill.
class TBenchGroup : public TSettingsGroup {
  NW_SETTINGS_GROUP(TBenchGroup, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  std::vector<int32_t> ints = std::vector<int32_t>(kSettings);
  std::vector<double> reals = std::vector<double>(kSettings);
  std::vector<std::string> texts = std::vector<std::string>(kSettings);

  static void Publish(TPublisher<TBenchGroup>& p) {
    for (int i = 0; i < kSettings; ++i) {
      const auto at = size_t(i);
      const std::string& name = SettingNames()[at];
      switch (KindOf(i)) {
        case TKind::kText:
          p.Property(name, [at](const TBenchGroup& g) { return g.texts[at]; },
                     [at](TBenchGroup& g, std::string v) { g.texts[at] = std::move(v); });
          break;
        case TKind::kReal:
          p.Property(name, [at](const TBenchGroup& g) { return g.reals[at]; },
                     [at](TBenchGroup& g, double v) { g.reals[at] = v; });
          break;
        case TKind::kInt:
          p.Property(name, [at](const TBenchGroup& g) { return g.ints[at]; },
                     [at](TBenchGroup& g, int32_t v) { g.ints[at] = v; });
      }
    }
  }
};

// The top group "Settings" over the groups Group0 ... Group999.
class TBenchTree {
 public:
  explicit TBenchTree(bool withValues) : top_("Settings", nullptr) {
    for (int g = 0; g < kGroups; ++g) {
      groups_.push_back(std::make_unique<TBenchGroup>("Group" + std::to_string(g), &top_));
      if (!withValues) continue;
      TBenchGroup& group = *groups_.back();
      for (size_t i = 0; i < size_t(kSettings); ++i) {
        group.texts[i] = "text " + std::to_string(g) + "-" + std::to_string(i);
        group.reals[i] = double(g * 131 + int(i)) / 7.0;
        group.ints[i] = g * 1000 + int(i);
      }
    }
  }
  TSettingsGroup* Top() { return &top_; }
  const std::vector<std::unique_ptr<TBenchGroup>>& Groups() const { return groups_; }

 private:
  TSettingsGroup top_;
  std::vector<std::unique_ptr<TBenchGroup>> groups_;
};

std::string BenchFile() {
  std::string dir = std::getenv("NW_BENCH_DIR") ? std::getenv("NW_BENCH_DIR")
                    : std::filesystem::is_directory("/dev/shm")
                        ? "/dev/shm"
                        : std::filesystem::temp_directory_path().string();
  return dir + "/nw-xml-storage-bench-" + std::to_string(::getpid()) + ".xml";
}

// Writes the text as our storage does: a temporary file, flushed, renamed over the file.
void WriteFlushed(const std::string& file, const std::string& text) {
  const std::string temp = file + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size()) || ::fsync(fd) != 0)
    std::abort();
  ::close(fd);
  std::filesystem::rename(temp, file);
}

struct TStringWriter : pugi::xml_writer {
  std::string Text;
  void write(const void* data, size_t size) override {
    Text.append(static_cast<const char*>(data), size);
  }
};

void SavePugi(const pugi::xml_document& doc, const std::string& file) {
  TStringWriter writer;
  doc.save(writer, "", pugi::format_raw);
  WriteFlushed(file, writer.Text);
}

// pugixml puts one stored value into the group's field, by the setting's kind.
void TakeValue(TBenchGroup& group, int i, const pugi::xml_attribute& attr) {
  const auto at = size_t(i);
  switch (KindOf(i)) {
    case TKind::kText: group.texts[at] = attr.value(); break;
    case TKind::kReal: group.reals[at] = attr.as_double(); break;
    case TKind::kInt: group.ints[at] = attr.as_int(); break;
  }
}

void SetValue(pugi::xml_attribute attr, const TBenchGroup& group, int i) {
  const auto at = size_t(i);
  switch (KindOf(i)) {
    case TKind::kText: attr.set_value(group.texts[at].c_str()); break;
    case TKind::kReal: attr.set_value(group.reals[at]); break;
    case TKind::kInt: attr.set_value(group.ints[at]); break;
  }
}

void PugiLoad(TBenchTree& tree, const std::string& file, bool hinted) {
  pugi::xml_document doc;
  if (!doc.load_file(file.c_str())) std::abort();
  pugi::xml_node top = doc.document_element();
  for (const auto& group : tree.Groups()) {
    pugi::xml_node element = top.child(group->GetName().c_str());
    if (!element) continue;
    pugi::xml_attribute hint;
    for (int i = 0; i < kSettings; ++i) {
      const char* name = SettingNames()[size_t(i)].c_str();
      pugi::xml_attribute attr = hinted ? element.attribute(name, hint) : element.attribute(name);
      if (attr) TakeValue(*group, i, attr);
    }
  }
}

// Sets every attribute of the document as loaded from the file (values replaced in place),
// or builds the document from nothing; then writes the file.
void PugiSave(const TBenchTree& tree, pugi::xml_document& doc, const std::string& file,
              bool overFile) {
  pugi::xml_node top;
  if (overFile) {
    top = doc.document_element();
  } else {
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("standalone") = "no";
    top = doc.append_child("Settings");
  }
  for (const auto& group : tree.Groups()) {
    pugi::xml_node element = overFile ? top.child(group->GetName().c_str())
                                      : top.append_child(group->GetName().c_str());
    pugi::xml_attribute hint;
    for (int i = 0; i < kSettings; ++i) {
      const char* name = SettingNames()[size_t(i)].c_str();
      pugi::xml_attribute attr =
          overFile ? element.attribute(name, hint) : element.append_attribute(name);
      SetValue(attr, *group, i);
    }
  }
  SavePugi(doc, file);
}

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One contender: an untimed preparation and the timed work.
struct TContender {
  const char* Name;
  std::function<void()> Prepare;
  std::function<void()> Run;
};

// Runs the contenders once per round in rotating order and reports the median time of each
// and, for ours (the first) against each peer, the median of the per-round ratios.
void RunRounds(benchmark::State& state, std::vector<TContender> contenders) {
  const size_t n = contenders.size();
  std::vector<std::vector<double>> times(n);
  size_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t k = 0; k < n; ++k) {
      const size_t c = (k + round) % n;
      contenders[c].Prepare();
      times[c].push_back(Seconds(contenders[c].Run));
    }
    ++round;
    state.ResumeTiming();
  }
  for (size_t k = 0; k < n; ++k) {
    state.counters[std::string(contenders[k].Name) + "_ms"] = Median(times[k]) * 1e3;
    if (k == 0) continue;
    std::vector<double> ratios;
    for (size_t r = 0; r < times[k].size(); ++r) ratios.push_back(times[0][r] / times[k][r]);
    state.counters[std::string("ours/") + contenders[k].Name] = Median(ratios);
    std::sort(ratios.begin(), ratios.end());
    state.counters[std::string("ours/") + contenders[k].Name + "_min"] = ratios.front();
    state.counters[std::string("ours/") + contenders[k].Name + "_max"] = ratios.back();
  }
}

void WriteStoredFile(const std::string& file) {
  TBenchTree tree(true);
  IPtr<ISettingsStorage> storage(new TXMLSettingsStorage(NewXMLDocument(), file));
  storage->SaveAll(tree.Top());
}

void BM_LoadAll(benchmark::State& state) {
  const std::string file = BenchFile();
  WriteStoredFile(file);
  std::unique_ptr<TBenchTree> tree;
  IPtr<ISettingsStorage> storage;
  auto fresh = [&] {
    storage = nullptr;
    tree = std::make_unique<TBenchTree>(false);
    storage = IPtr<ISettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), file));
  };
  RunRounds(state, {{"ours", fresh, [&] { storage->LoadAll(tree->Top()); }},
                    {"pugi_hint", fresh, [&] { PugiLoad(*tree, file, true); }},
                    {"pugi_name", fresh, [&] { PugiLoad(*tree, file, false); }}});
  std::filesystem::remove(file);
}

// Both sides hold the document they loaded from the file; every setting has changed since.
void BM_SaveAllOverFile(benchmark::State& state) {
  const std::string file = BenchFile();
  WriteStoredFile(file);
  std::unique_ptr<TBenchTree> tree;
  IPtr<ISettingsStorage> storage;
  pugi::xml_document doc;
  auto changeAll = [&] {
    for (const auto& group : tree->Groups())
      for (size_t i = 0; i < size_t(kSettings); ++i) {
        ++group->ints[i];
        group->reals[i] += 1;
        group->texts[i] += "+";
      }
  };
  auto loaded = [&] {
    storage = nullptr;
    tree = std::make_unique<TBenchTree>(true);
    storage = IPtr<ISettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), file));
    storage->LoadAll(tree->Top());
    changeAll();
  };
  auto pugiLoaded = [&] {
    tree = std::make_unique<TBenchTree>(true);
    if (!doc.load_file(file.c_str())) std::abort();
    changeAll();
  };
  RunRounds(state, {{"ours", loaded, [&] { storage->SaveAll(tree->Top()); }},
                    {"pugi", pugiLoaded, [&] { PugiSave(*tree, doc, file, true); }}});
  std::filesystem::remove(file);
}

void BM_SaveAllNewFile(benchmark::State& state) {
  const std::string file = BenchFile();
  TBenchTree tree(true);
  IPtr<ISettingsStorage> storage;
  std::unique_ptr<pugi::xml_document> doc;
  auto fresh = [&] {
    std::filesystem::remove(file);
    storage = IPtr<ISettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), file));
    doc = std::make_unique<pugi::xml_document>();
  };
  RunRounds(state, {{"ours", fresh, [&] { storage->SaveAll(tree.Top()); }},
                    {"pugi", fresh, [&] { PugiSave(tree, *doc, file, false); }}});
  std::filesystem::remove(file);
}

BENCHMARK(BM_LoadAll)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAllOverFile)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAllNewFile)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
