// XML library speed against pugixml and tinyxml2 on a settings-shaped document (1,000
// group elements of 100 attributes each, about 10 MB of text), and the growth of name
// lookups and appends in lists of up to 100,000 entries. Prints MB/s and, at the end, our
// figures as ratios of the peers'.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include <pugixml.hpp>
#include <tinyxml2.h>

#include "nw/MyXML.h"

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
void BM_MyXML_AppendAndLookUp(benchmark::State& state) {
  const int n = int(state.range(0));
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
  state.SetComplexityN(n);
}

BENCHMARK(BM_MyXML_SetAsString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tinyxml2_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MyXML_GetAsString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml_Print)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tinyxml2_Print)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MyXML_LoadFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MyXML_SaveToFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MyXML_AppendAndLookUp)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// The console report, followed by our speed as a ratio of each peer's.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Single runs, or the median of repeated ones.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      auto found = run.counters.find("bytes_per_second");
      if (found != run.counters.end()) speed_[run.run_name.function_name] = found->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nRatios (MyXML speed / peer speed; above 1 is faster):\n");
    Ratio("SetAsString / pugixml parse  ", "BM_MyXML_SetAsString", "BM_Pugixml_Parse");
    Ratio("SetAsString / tinyxml2 parse ", "BM_MyXML_SetAsString", "BM_Tinyxml2_Parse");
    Ratio("GetAsString / pugixml print  ", "BM_MyXML_GetAsString", "BM_Pugixml_Print");
    Ratio("GetAsString / tinyxml2 print ", "BM_MyXML_GetAsString", "BM_Tinyxml2_Print");
  }

 private:
  void Ratio(const char* label, const std::string& ours, const std::string& peer) {
    if (!speed_.count(ours) || !speed_.count(peer)) return;
    std::printf("  %s %.2f  (%.0f MB/s vs %.0f MB/s)\n", label, speed_[ours] / speed_[peer],
                speed_[ours] / 1e6, speed_[peer] / 1e6);
  }
  std::map<std::string, double> speed_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("Settings document: %zu bytes on one line, %zu bytes on %zu lines\n",
              SettingsText().size(), SettingsLines().size(),
              size_t(std::count(SettingsLines().begin(), SettingsLines().end(), '\n')));
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
