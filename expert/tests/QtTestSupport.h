// Helpers for the dialog tests: one QApplication on the offscreen platform for the whole
// test program, and a way to act on a modal dialog while its exec() runs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace nw::test {

// Creates the application before the first test and destroys it after the last.
class TQtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char arg0_[5] = "test";
  char* argv_[2] = {arg0_, nullptr};
  std::unique_ptr<QApplication> app_;
};
inline testing::Environment* const kQtEnvironment =
    testing::AddGlobalTestEnvironment(new TQtEnvironment);

using TModalAction = std::function<void(QWidget*)>;

namespace detail {
inline void PollModal(QWidget* before, std::chrono::steady_clock::time_point deadline,
                      TModalAction action) {
  QWidget* w = QApplication::activeModalWidget();
  if (w != nullptr && w != before && w->isVisible()) {
    action(w);
    return;
  }
  if (std::chrono::steady_clock::now() > deadline) {
    ADD_FAILURE() << "no new modal dialog appeared";
    if (w != nullptr && w != before) w->close();
    return;
  }
  QTimer::singleShot(5, [=] { PollModal(before, deadline, action); });
}
}  // namespace detail

// Runs `action` on the next modal dialog that opens (one other than the modal dialog
// active now), from inside its event loop. Call it before the code that opens the dialog.
inline void WhenModal(TModalAction action) {
  QWidget* before = QApplication::activeModalWidget();
  detail::PollModal(before, std::chrono::steady_clock::now() + std::chrono::seconds(10),
                    std::move(action));
}

// The child of `form` with that object name and class; fails the test when missing.
template <class W>
W* Child(QWidget* form, const char* name) {
  W* w = form->findChild<W*>(name);
  EXPECT_NE(w, nullptr) << "no " << name;
  return w;
}

// A label's text without its accelerator marks ("&Ini file:" reads "Ini file:").
inline std::string Caption(const QString& text) {
  QString t = text;
  t.replace("&&", "\x01").remove(u'&').replace("\x01", "&");
  return t.toStdString();
}

}  // namespace nw::test
