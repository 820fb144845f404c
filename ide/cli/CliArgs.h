// Argument parsing for the nwsettings commands: options with and without a value, in the
// forms "--name VALUE", "--name=VALUE" and "-o VALUE", and positional arguments.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace nw::cli {

// Bad usage of the command line: the message says what is wrong, without a usage line.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One option a command accepts: its name as typed ("--ini", "-o") and whether it takes a
// value.
struct TOptionDef {
  std::string_view Name;
  bool TakesValue;
};

// The arguments of one command, parsed against its option definitions. Each option may be given
// once. "--help" is always accepted; "--" ends the options.
class TParsedArgs {
 public:
  // Raises EUsage for an unknown option, a repeated one or a missing value.
  TParsedArgs(const std::vector<std::string>& args, const std::vector<TOptionDef>& optionDefs);

  bool Help() const noexcept { return help_; }
  bool Has(std::string_view name) const { return options_.count(std::string(name)) != 0; }
  // The option's value, if it was given.
  std::optional<std::string> Value(std::string_view name) const;
  const std::vector<std::string>& Positional() const noexcept { return positional_; }

 private:
  bool help_ = false;
  std::map<std::string, std::string> options_;
  std::vector<std::string> positional_;
};

}  // namespace nw::cli
