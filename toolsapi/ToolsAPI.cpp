/*
 * Forwards wizards straight to the host's registrar, queuing none for a later host.
 */
#include "ToolsAPI.h"

#include <utility>

#include "nw/platform/SysUtils.h"

namespace nw {

IPtr<IInterface> BorlandIDEServices;

namespace {
TWizardRegistrar& Registrar() {
  // Constructed on the first call, so other files' static initializers can already use it.
  static TWizardRegistrar registrar;
  return registrar;
}
}  // namespace

void SetWizardRegistrar(TWizardRegistrar registrar) { Registrar() = std::move(registrar); }

void RegisterPackageWizard(const IPtr<IOTAWizard>& wizard) {
  if (!Registrar()) throw Exception("No IDE host is running to register the wizard");
  Registrar()(wizard);
}

}  // namespace nw
