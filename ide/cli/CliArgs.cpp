/*
 * Sorts a command's words in one pass into positional arguments, a help flag and a map of options
 * keyed by the name as typed. The constructor does all the parsing and throws EUsage at the first
 * bad word; afterwards the object is only queried. An option without a value is stored with empty
 * text, so its presence in the map is what counts.
 */
#include "CliArgs.h"

namespace nw::cli {

TParsedArgs::TParsedArgs(const std::vector<std::string>& args,
                         const std::vector<TOptionDef>& optionDefs) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is too short to be an option and becomes positional.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      positional_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      help_ = true;
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const TOptionDef* option = nullptr;
    for (const TOptionDef& candidate : optionDefs)
      if (candidate.Name == name) option = &candidate;
    if (option == nullptr) throw EUsage("unknown option " + name);
    if (options_.count(name) != 0) throw EUsage("option " + name + " given twice");
    if (!option->TakesValue) {
      if (equals != std::string::npos) throw EUsage("option " + name + " takes no value");
      options_[name];
      continue;
    }
    if (equals != std::string::npos) {
      options_[name] = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // Takes the next word whatever it looks like: "-o --help" gives -o the value "--help".
      options_[name] = args[++i];
    } else {
      throw EUsage("option " + name + " needs a value");
    }
  }
}

std::optional<std::string> TParsedArgs::Value(std::string_view name) const {
  auto it = options_.find(std::string(name));
  if (it == options_.end()) return std::nullopt;
  return it->second;
}

}  // namespace nw::cli
