// Standard input as a settings source: "-" in place of a file name. The readers take file
// names, so the input is read whole and kept, for as long as a reader needs it, in a file
// of its own in a private temporary folder.
#pragma once

#include <string>
#include <string_view>

namespace nw::cli {

// The name that messages give standard input, as in "<stdin>:3:7: ...".
inline constexpr std::string_view kStandardInputName = "<stdin>";

// Whether a file name given on the command line means standard input or output.
inline bool IsStandardStream(std::string_view fileName) { return fileName == "-"; }

// All of standard input, as bytes. The one place the program reads standard input.
std::string ReadStandardInput();

// Standard input copied to the file `fileName` (a name without folder) in a new temporary
// folder that only this user can read; the folder is removed with the object.
class TStandardInputCopy {
 public:
  explicit TStandardInputCopy(const std::string& fileName);
  ~TStandardInputCopy();
  TStandardInputCopy(const TStandardInputCopy&) = delete;
  TStandardInputCopy& operator=(const TStandardInputCopy&) = delete;

  // The copy's full path.
  const std::string& Path() const noexcept { return path_; }
  // The name the copy stands for, `fileName`.
  const std::string& Name() const noexcept { return name_; }

 private:
  std::string folder_;
  std::string path_;
  std::string name_;
};

}  // namespace nw::cli
