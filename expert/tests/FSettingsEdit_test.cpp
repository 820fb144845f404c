/*
 * Drives the settings structure editor through its widgets and compares the tree it shows with the
 * structure behind it. A reader builds group links, group types and settings; the form gets the
 * reader through SetGenerator and changes those objects in place, so a test selects a node, works
 * a control and then reads both sides. Links can share a group type, which is why several tests
 * look at the same settings under two nodes. BuildStructure comes before SetGenerator, and the
 * answer to a name prompt is set up before the action that opens it.
 */
#include "FSettingsEdit.h"

#include <gmock/gmock.h>

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "NwSettingsCodeWriter.h"
#include "NwSettingsCppWriter.h"
#include "NwSettingsStructureGenerators.h"
#include "QtTestSupport.h"
#include "ScriptedReader.h"

namespace nw {
namespace {

using test::Child;
using test::TScriptedReader;
using test::TSourceGroup;
using test::WhenModal;
using enum TPropType;

// Settings (TSettings): Window { Toolbar { Visible }, Left, Top }, Recent { File1 }, Title.
TSourceGroup DemoSource() {
  // Settings stand before subgroups here, while the tree shows subgroups first: Window reads
  // Toolbar, Left, Top. Type names are built from the group names, as in TToolbarSettings; the
  // root has no name here and appears as Settings with the type TSettings.
  return {"",
          {{"Title", ptString}},
          {{"Window",
            {{"Left", ptInteger}, {"Top", ptInteger}},
            {{"Toolbar", {{"Visible", ptBoolean}}, {}}}},
           {"Recent", {{"File1", ptString}}, {}}}};
}

// Picks `text` in the list of `box` as the user does, with the mouse in its pop-up list.
void Pick(QComboBox* box, const char* text) {
  const int index = box->findText(text);
  // A failed ASSERT leaves Pick alone, not the test that called it, so the checks after the call
  // still run.
  ASSERT_GE(index, 0) << "no item " << text;
  box->showPopup();
  QAbstractItemView* list = box->view();
  const QRect item = list->visualRect(list->model()->index(index, 0));
  // visualRect gives viewport coordinates, so the click goes to the viewport and not to the list
  // itself. A real click also counts as a choice when the item is the current one already, where
  // setCurrentIndex would signal no change.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
  EXPECT_FALSE(list->isVisible());
}

// An editor open on a built structure, with helpers to find tree nodes by their path of
// node texts ("Settings/Window/Left").
class EditorTest : public testing::Test {
 protected:
  // The default source lets TEST_F build the fixture without arguments, while a derived fixture
  // can pass its own. The form is shown because tests click in it and ask what is visible.
  explicit EditorTest(TSourceGroup source = DemoSource()) : reader_(std::move(source)) {
    reader_.BuildStructure();
    form_.SetGenerator(&reader_);
    form_.show();
  }

  // Goes down one path part per round; a null item means the search is still at the top level. For
  // "Settings/Window" the parts are 0 to 8 and 9 to 15, then start becomes 16, past the size of
  // 15, and the loop ends. Among siblings with the same name the first one wins.
  QTreeWidgetItem* Node(const std::string& path) const {
    QTreeWidgetItem* item = nullptr;
    size_t start = 0;
    while (start <= path.size()) {
      size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      const QString part = QString::fromStdString(path.substr(start, end - start));
      QTreeWidgetItem* found = nullptr;
      const int count = item ? item->childCount() : form_.treStructure->topLevelItemCount();
      for (int i = 0; i < count && !found; ++i) {
        QTreeWidgetItem* child = item ? item->child(i) : form_.treStructure->topLevelItem(i);
        // Cuts off the type, so that "Left : Integer" is found as "Left" and a path works whether
        // the type options are on or off.
        if (child->text(0).section(" : ", 0, 0) == part) found = child;
      }
      if (!found) {
        // Marks the test as failed but lets it run on with a null node. Text and Children read
        // from the node, so they need a path that exists.
        ADD_FAILURE() << "no node " << path;
        return nullptr;
      }
      item = found;
      start = end + 1;
    }
    return item;
  }
  void Select(const std::string& path) { form_.treStructure->setCurrentItem(Node(path)); }
  std::string Text(const std::string& path) const { return Node(path)->text(0).toStdString(); }
  // Gives the direct children in the order shown, with the type in the text when its option is on.
  std::vector<std::string> Children(const std::string& path) const {
    std::vector<std::string> texts;
    QTreeWidgetItem* item = Node(path);
    for (int i = 0; i < item->childCount(); ++i)
      texts.push_back(item->child(i)->text(0).toStdString());
    return texts;
  }
  std::vector<std::string> GroupTypeItems() const {
    std::vector<std::string> items;
    for (int i = 0; i < form_.cmbGroupType->count(); ++i)
      items.push_back(form_.cmbGroupType->itemText(i).toStdString());
    return items;
  }
  TGroupType* Type(const char* name) const { return reader_.FindType(name); }
  // Answers the next name prompt with `name` and "OK".
  static void AnswerPrompt(const char* name) {
    // The lambda runs after AnswerPrompt has returned, so it copies the pointer instead of
    // referring to the parameter. The text itself must live until the prompt opens, which string
    // literals do.
    WhenModal([name](QWidget* prompt) {
      QTest::keyClicks(Child<QLineEdit>(prompt, "edName"), name);
      Child<QPushButton>(prompt, "butOK")->click();
    });
  }
  void Retype(QLineEdit* edit, const char* text) {
    // With everything selected the first key replaces the old text. An empty `text` sends no key
    // and so would leave the old text in place.
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  // Declared before form_, so it is built first and destroyed last: the form works on the address
  // of this reader.
  TScriptedReader reader_;
  TfrmSettingsEdit form_;
};

TEST_F(EditorTest, OpensExpandedWithTheRootShownInTheGroupBox) {
  // The path is set past the form, which has already filled its panel. Going to Title and back to
  // the root makes it fill the group box again, now with "Demo".
  reader_.Structure()->SetPath("Demo");
  Select("Settings/Title");
  Select("Settings");
  EXPECT_EQ(form_.treStructure->topLevelItemCount(), 1);
  for (const char* path :
       {"Settings", "Settings/Window", "Settings/Window/Toolbar", "Settings/Recent"})
    EXPECT_TRUE(Node(path)->isExpanded()) << path;
  EXPECT_EQ(Children("Settings"), (std::vector<std::string>{"Window", "Recent", "Title"}));
  EXPECT_EQ(Children("Settings/Window"), (std::vector<std::string>{"Toolbar", "Left", "Top"}));
  EXPECT_FALSE(form_.panGroup->isHidden());
  EXPECT_TRUE(form_.panProperty->isHidden());
  EXPECT_EQ(form_.edGroupName->text().toStdString(), "Settings");
  EXPECT_EQ(form_.cmbGroupType->currentText().toStdString(), "TSettings");
  EXPECT_EQ(form_.edPath->text().toStdString(), "Demo");
  EXPECT_FALSE(form_.miDelete->isEnabled());
  EXPECT_TRUE(form_.miNewGroup->isEnabled());
  EXPECT_TRUE(form_.miNewSetting->isEnabled());
}

// Works without the fixture, so that neither a selection nor show() comes before the checks:
// SetGenerator alone has to select the root.
TEST(TfrmSettingsEdit, FreshEditorSelectsTheRoot) {
  TScriptedReader reader(DemoSource());
  reader.BuildStructure();
  TfrmSettingsEdit form;
  form.SetGenerator(&reader);
  EXPECT_EQ(form.GetSelLink(), reader.Structure());
  EXPECT_FALSE(form.miDelete->isEnabled());
  EXPECT_EQ(form.windowTitle().toStdString(), "Settings layout");
  EXPECT_EQ(form.size(), TForm::DesignClientSize(600, 460));
  // The items stand in the order of the enum, so an index can be cast to TPropType. Other tests
  // rely on this when they choose with setCurrentIndex(int(ptDouble)).
  EXPECT_EQ(form.cmbPropType->count(), PropTypeCount);
  for (int i = 0; i < PropTypeCount; ++i)
    EXPECT_EQ(form.cmbPropType->itemText(i).toStdString(), GetTypeName(TPropType(i)));
}

TEST_F(EditorTest, ShowTypeOptionsChangeEveryNodeText) {
  form_.chkShowGroupTypes->click();
  form_.chkShowSettingTypes->click();
  EXPECT_EQ(Text("Settings"), "Settings : TSettings");
  EXPECT_EQ(Text("Settings/Window/Left"), "Left : Integer");
  EXPECT_EQ(Text("Settings/Window/Toolbar"), "Toolbar : TToolbarSettings");
  EXPECT_EQ(Text("Settings/Window/Toolbar/Visible"), "Visible : Boolean");
  // Each option rules its own kind of node: with group types off again Toolbar is bare, while
  // Visible below it keeps its type.
  form_.chkShowGroupTypes->click();
  EXPECT_EQ(Text("Settings/Window/Toolbar"), "Toolbar");
  EXPECT_EQ(Text("Settings/Window/Toolbar/Visible"), "Visible : Boolean");
  form_.chkShowSettingTypes->click();
  // Collapsed nodes change too.
  Node("Settings/Window")->setExpanded(false);
  // The option was switched off just above, so these two clicks turn it on and off again. A node
  // skipped because its parent is collapsed would be left with an outdated text.
  form_.chkShowSettingTypes->click();
  form_.chkShowSettingTypes->click();
  EXPECT_EQ(Text("Settings/Window/Toolbar/Visible"), "Visible");
  EXPECT_EQ(Text("Settings/Recent/File1"), "File1");
}

TEST_F(EditorTest, RenamingASettingTakesEachKeystrokeAndShowsTheBareName) {
  form_.chkShowSettingTypes->click();
  Select("Settings/Window/Left");
  EXPECT_FALSE(form_.panProperty->isHidden());
  EXPECT_EQ(form_.edPropName->text().toStdString(), "Left");
  EXPECT_EQ(form_.cmbPropType->currentText().toStdString(), "Integer");
  TSetting* left = form_.GetSelSett();
  QTreeWidgetItem* node = form_.GetSelNode();
  // The first key replaces "Left", so the name runs through W, Wi, Wid, Widt and Width, and
  // setting and node have to follow at each step.
  form_.edPropName->selectAll();
  std::string typed;
  for (char c : std::string("Width")) {
    QTest::keyClick(form_.edPropName, c);
    typed += c;
    EXPECT_EQ(left->Name(), typed);
    EXPECT_EQ(node->text(0).toStdString(), typed);
  }
  // Typing leaves the bare name in the node although the option is on. Switching it off and on
  // writes the node texts anew, and the type comes back.
  form_.chkShowSettingTypes->click();
  form_.chkShowSettingTypes->click();
  EXPECT_EQ(node->text(0).toStdString(), "Width : Integer");
}

TEST_F(EditorTest, RenamingAGroupAndItsPath) {
  form_.chkShowGroupTypes->click();
  Select("Settings/Window");
  TGroupLink* window = form_.GetSelLink();
  QTreeWidgetItem* node = form_.GetSelNode();
  Retype(form_.edGroupName, "Main");
  Retype(form_.edPath, "main window");
  EXPECT_EQ(window->Name(), "Main");
  EXPECT_EQ(window->Path(), "main window");
  EXPECT_EQ(node->text(0).toStdString(), "Main");
  // The type keeps its name when a link to it is renamed: link name, path and type name are
  // separate values.
  EXPECT_EQ(window->GroupType(), Type("TWindowSettings"));
}

TEST_F(EditorTest, ChoosingOrTypingASettingType) {
  struct TCase {
    const char* id;
    std::function<void(QComboBox*)> choose;
    TPropType expected;
  };
  const TCase cases[] = {
      {"picked Double", [](QComboBox* box) { box->setCurrentIndex(int(ptDouble)); }, ptDouble},
      {"typed Boolean", [](QComboBox* box) { box->setEditText("Boolean"); }, ptBoolean},
      {"typed in lower case", [](QComboBox* box) { box->setEditText("int64"); }, ptInt64},
      {"typed unknown name", [](QComboBox* box) { box->setEditText("Float"); }, ptInteger},
      {"typed empty", [](QComboBox* box) { box->setEditText(""); }, ptInteger},
  };
  form_.chkShowSettingTypes->click();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.id);
    Select("Settings/Window/Left");
    // Gives each row the same start. Without it the row with the unknown name would find the Int64
    // of the row before and could not show that Integer is kept.
    form_.GetSelSett()->SetPropType(ptInteger);
    c.choose(form_.cmbPropType);
    EXPECT_EQ(form_.GetSelSett()->PropType(), c.expected);
    // The reset above goes past the form, so the node may still show the type of an earlier row.
    // Its text is compared just where the choice had to rewrite it.
    if (c.expected != ptInteger) {
      EXPECT_EQ(form_.GetSelNode()->text(0).toStdString(), "Left : " + GetTypeName(c.expected));
    }
    // Leaves the setting, so that the Select of the next row is a real change of node and fills
    // the panel again.
    Select("Settings");
  }
}

// Filling the panels changes the same edits and boxes that the user changes, and those changes
// must not be taken for input. The walk switches between settings and groups, so a value carried
// over from the node before would show up in the structure.
TEST_F(EditorTest, ShowingNodesWritesNothingBack) {
  for (const char* path : {"Settings/Window/Left", "Settings/Window", "Settings/Recent/File1",
                           "Settings/Window/Toolbar", "Settings"})
    Select(path);
  EXPECT_EQ(Type("TWindowSettings")->Settings().GetElems(0)->Name(), "Left");
  EXPECT_EQ(Type("TWindowSettings")->Settings().GetElems(0)->PropType(), ptInteger);
  EXPECT_EQ(reader_.Structure()->GroupType(), Type("TSettings"));
  EXPECT_EQ(Type("TSettings")->GroupLinks().GetElems(0)->GroupType(), Type("TWindowSettings"));
}

// A group may not get a type that stands above it. For Toolbar these are TSettings and
// TWindowSettings, while its own type stays in the list; nothing is above the root, so it is
// offered all four.
TEST_F(EditorTest, TypeListLeavesOutTheTypesAboveTheGroup) {
  Select("Settings/Window/Toolbar");
  EXPECT_EQ(GroupTypeItems(), (std::vector<std::string>{"TRecentSettings", "TToolbarSettings"}));
  EXPECT_EQ(form_.cmbGroupType->currentText().toStdString(), "TToolbarSettings");
  Select("Settings");
  EXPECT_EQ(GroupTypeItems(), (std::vector<std::string>{"TSettings", "TWindowSettings",
                                                        "TRecentSettings", "TToolbarSettings"}));
}

TEST_F(EditorTest, RetargetingRebuildsOnlyTheRetargetedNode) {
  form_.chkShowGroupTypes->click();
  Select("Settings/Recent");
  Pick(form_.cmbGroupType, "TToolbarSettings");
  // The link stays the same object and just points at another type, so its name and its place in
  // the tree do not change.
  TGroupLink* recent = form_.GetSelLink();
  EXPECT_EQ(recent->GroupType(), Type("TToolbarSettings"));
  EXPECT_EQ(Text("Settings/Recent"), "Recent : TToolbarSettings");
  EXPECT_EQ(Children("Settings/Recent"), (std::vector<std::string>{"Visible"}));
  EXPECT_NE(Type("TRecentSettings"), nullptr);  // the old type stays in the list
  // An edit below one of the sharing links shows only there until the other is rebuilt.
  Select("Settings/Recent/Visible");
  AnswerPrompt("Shown");
  // The new setting goes into the type that both links share, so the structure has it for both at
  // once. The tree gets a node under Recent, where the action was used.
  form_.miNewSetting->trigger();
  EXPECT_EQ(Children("Settings/Recent"), (std::vector<std::string>{"Visible", "Shown"}));
  EXPECT_EQ(Children("Settings/Window/Toolbar"), (std::vector<std::string>{"Visible"}));
  Select("Settings/Window/Toolbar");
  // Going to another type and back rebuilds the node twice: its children change from Visible to
  // File1 and then to Visible and Shown.
  Pick(form_.cmbGroupType, "TRecentSettings");
  Pick(form_.cmbGroupType, "TToolbarSettings");
  EXPECT_EQ(Children("Settings/Window/Toolbar"), (std::vector<std::string>{"Visible", "Shown"}));
  // Picking the type a link has already rebuilds its node too.
  Select("Settings/Recent");
  AnswerPrompt("Docked");
  form_.miNewSetting->trigger();
  Select("Settings/Window/Toolbar");
  // The box already shows this type, so its index does not change here; the rebuild has to come
  // from the choice itself.
  Pick(form_.cmbGroupType, "TToolbarSettings");
  EXPECT_EQ(Children("Settings/Window/Toolbar"),
            (std::vector<std::string>{"Visible", "Shown", "Docked"}));
  EXPECT_EQ(form_.GetSelLink()->GroupType(), Type("TToolbarSettings"));
}

TEST(TfrmSettingsEdit, RetargetThatWouldMakeACycleIsRefused) {
  // Settings: A { D }, B { C }. With C pointed at TASettings, TBSettings reaches TASettings,
  // so D (held by TASettings) must not get TBSettings, although the list offers it.
  TScriptedReader reader({"", {}, {{"A", {}, {{"D", {}, {}}}}, {"B", {}, {{"C", {}, {}}}}}});
  reader.BuildStructure();
  TfrmSettingsEdit form;
  form.SetGenerator(&reader);
  form.show();
  QTreeWidgetItem* root = form.treStructure->topLevelItem(0);
  form.treStructure->setCurrentItem(root->child(1)->child(0));  // C
  // From here on TASettings is reached by two ways, through A and through C. The empty status
  // shows that sharing a type is no cycle.
  Pick(form.cmbGroupType, "TASettings");
  ASSERT_EQ(form.GetSelLink()->GroupType(), reader.FindType("TASettings"));
  EXPECT_EQ(form.labStatus->text().toStdString(), "");

  form.treStructure->setCurrentItem(root->child(0)->child(0));  // D
  QTreeWidgetItem* d = form.GetSelNode();
  // The list leaves out the types on the way from the root to D, TSettings and TASettings.
  // TBSettings stands on another branch, so it is offered and has to be refused when it is picked.
  ASSERT_NE(form.cmbGroupType->findText("TBSettings"), -1);
  Pick(form.cmbGroupType, "TBSettings");
  EXPECT_EQ(form.GetSelLink()->GroupType(), reader.FindType("TDSettings"));
  // After the refusal the box goes back to the type the link still has, so that it does not show a
  // choice that was not taken.
  EXPECT_EQ(form.cmbGroupType->currentText().toStdString(), "TDSettings");
  EXPECT_THAT(form.labStatus->text().toStdString(), testing::HasSubstr("TBSettings"));
  // TBSettings holds C, so a node rebuilt in spite of the refusal would have a child here.
  EXPECT_EQ(d->childCount(), 0);
  // A harmless choice afterwards is taken and clears the status.
  Pick(form.cmbGroupType, "TCSettings");
  EXPECT_EQ(form.GetSelLink()->GroupType(), reader.FindType("TCSettings"));
  EXPECT_EQ(form.labStatus->text().toStdString(), "");
}

TEST(CanHoldGroupType, CyclesThroughSharedTypes) {
  TScriptedReader reader({"", {}, {{"A", {}, {{"D", {}, {}}}}, {"B", {}, {{"C", {}, {}}}}}});
  reader.BuildStructure();
  auto type = [&](const char* name) { return reader.FindType(name); };
  // Points the one link of TBSettings at TASettings. The root now holds A and B, B reaches A, and
  // A reaches D. A candidate is refused when it is the holder or reaches it: TDSettings may not
  // hold TASettings, since A leads back to D.
  type("TBSettings")->GroupLinks().GetElems(0)->SetGroupType(type("TASettings"));
  struct TCase {
    const char* holder;
    const char* candidate;
    bool allowed;
  } cases[] = {
      {"TASettings", "TASettings", false},  // itself
      {"TASettings", "TBSettings", false},  // B -> C -> A
      {"TASettings", "TCSettings", true},   // C is no longer reached from anything
      {"TBSettings", "TASettings", true},  {"TBSettings", "TSettings", false},  // the root holds B
      {"TDSettings", "TASettings", false},                                      // A -> D
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CanHoldGroupType(type(c.holder), type(c.candidate)), c.allowed)
        << c.holder << " holding " << c.candidate;
  // Without a holder there is no type that a cycle could come back to.
  EXPECT_TRUE(CanHoldGroupType(nullptr, type("TASettings")));
}

TEST_F(EditorTest, NewGroupGetsItsOwnTypeAfterTheExistingGroups) {
  form_.chkShowGroupTypes->click();
  Select("Settings");
  // The answer is used twice: unchanged as the path, and without its blank and with capitals as
  // the name MainWindow, from which the type TMainWindowSettings is made.
  AnswerPrompt("main window");
  form_.miNewGroup->trigger();
  TGroupLinks& links = reader_.Structure()->GroupType()->GroupLinks();
  // An ASSERT, because the next line reads element 2 and needs it to exist.
  ASSERT_EQ(links.Count(), 3);
  TGroupLink* added = links.GetElems(2);
  EXPECT_EQ(added->Name(), "MainWindow");
  EXPECT_EQ(added->Path(), "main window");
  EXPECT_EQ(added->GroupType(), Type("TMainWindowSettings"));
  EXPECT_EQ(Children("Settings"),
            (std::vector<std::string>{"Window : TWindowSettings", "Recent : TRecentSettings",
                                      "MainWindow : TMainWindowSettings", "Title"}));
  // The selection stays on the group that received the new one, so the second "New group" below
  // goes into the root as well.
  EXPECT_EQ(form_.GetSelLink(), reader_.Structure());
  // The same name again gets the next numbered type.
  AnswerPrompt("main window");
  form_.miNewGroup->trigger();
  // The first clash gets the number 0. The link is still added, as its type name is what has to be
  // unique.
  EXPECT_EQ(links.GetElems(3)->GroupType()->Name(), "TMainWindowSettings0");

  Select("Settings/Title");
  // A setting cannot hold groups, so the action is off while one is selected.
  EXPECT_FALSE(form_.miNewGroup->isEnabled());
  EXPECT_TRUE(form_.miDelete->isEnabled());
}

TEST_F(EditorTest, NewSettingBesideASettingOrInAGroup) {
  // With a setting selected the new one goes into the same group, at its end: Left is 0, Top is 1
  // and Height becomes 2.
  Select("Settings/Window/Left");
  AnswerPrompt("Height");
  form_.miNewSetting->trigger();
  const TSettings& window = Type("TWindowSettings")->Settings();
  ASSERT_EQ(window.Count(), 3);
  EXPECT_EQ(window.GetElems(2)->Name(), "Height");
  EXPECT_EQ(window.GetElems(2)->PropType(), ptString);
  EXPECT_EQ(Children("Settings/Window"),
            (std::vector<std::string>{"Toolbar", "Left", "Top", "Height"}));
  // Other than a new group, a new setting is selected at once, and its panel is ready for choosing
  // a type in place of the String it starts with.
  EXPECT_EQ(form_.GetSelSett(), window.GetElems(2));
  EXPECT_FALSE(form_.panProperty->isHidden());
  EXPECT_EQ(form_.cmbPropType->currentText().toStdString(), "String");

  Select("Settings/Recent");
  AnswerPrompt("File2");
  form_.miNewSetting->trigger();
  EXPECT_EQ(Children("Settings/Recent"), (std::vector<std::string>{"File1", "File2"}));
  EXPECT_EQ(form_.GetSelSett()->Name(), "File2");
}

TEST_F(EditorTest, EmptyNamesAreAccepted) {
  Select("Settings/Recent");
  // "OK" on an empty box counts as an answer, because GetName then returns true with an empty
  // name.
  AnswerPrompt("");
  form_.miNewSetting->trigger();
  EXPECT_EQ(Type("TRecentSettings")->Settings().GetElems(1)->Name(), "");
  // The new setting is selected by now, and "New group" is off on a setting, so the group has to
  // be selected again.
  Select("Settings/Recent");
  AnswerPrompt("");
  form_.miNewGroup->trigger();
  EXPECT_EQ(Type("TRecentSettings")->GroupLinks().GetElems(0)->Name(), "");
}

TEST_F(EditorTest, GenerateMarksWhatTheChosenWriterRefusesUntilFixed) {
  // Two writers on the same structure: the one set as Checker decides which names are refused. The
  // Pascal writer wants identifiers, the C++ writer takes "my value" as well.
  TSettingsCodeWriter pascal;
  pascal.SetGenerator(&reader_);
  TSettingsCppWriter cpp;
  cpp.SetGenerator(&reader_);
  Select("Settings/Window/Left");
  QTreeWidgetItem* node = form_.GetSelNode();
  auto marked = [&] { return node->foreground(0).color() == QColor(Qt::red); };
  form_.edPropName->setText("my value");
  EXPECT_FALSE(marked());  // nothing is marked before "Generate"

  form_.Checker = &pascal;
  form_.butGenerate->click();
  EXPECT_TRUE(form_.isVisible());
  // A refused "Generate" leaves the dialog open and not accepted, so that the names can be mended
  // in it.
  EXPECT_NE(form_.result(), QDialog::Accepted);
  EXPECT_TRUE(marked());
  EXPECT_EQ(node->toolTip(0).toStdString(),
            "'my value' (setting in TWindowSettings) is no Object Pascal identifier");
  // There is a single problem, so the status line has the same text as the tool tip of the node.
  EXPECT_EQ(form_.labProblems->text().toStdString(), node->toolTip(0).toStdString());
  // The marks follow each change from then on.
  struct TCase {
    const char* name;
    bool marked;
  } cases[] = {{"2nd", true}, {"Second", false}, {"_x1", false}, {"", true}};
  // No "Generate" is pressed between the rows. The first refusal turned the checks on, and each
  // change of the name now sets or clears mark, tool tip and status line together.
  for (const TCase& c : cases) {
    form_.edPropName->setText(c.name);
    EXPECT_EQ(marked(), c.marked) << c.name;
    EXPECT_EQ(node->toolTip(0).isEmpty(), !c.marked) << c.name;
    EXPECT_EQ(form_.labProblems->text().isEmpty(), !c.marked) << c.name;
  }

  // The C++ writer makes its own member names: the same name is no problem there.
  form_.edPropName->setText("my value");
  // The Pascal rules have marked the name again by now. The next "Generate" checks with the C++
  // writer, clears the mark and accepts the dialog.
  form_.Checker = &cpp;
  form_.butGenerate->click();
  EXPECT_EQ(form_.result(), QDialog::Accepted);
  EXPECT_FALSE(marked());
}

// What the build left out of the source stands in the status line from the start, and
// again once the problems of a "Generate" are mended.
TEST(TfrmSettingsEdit, StatusLineShowsWhatTheBuildLeftOut) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "nw-editor-notices.ini";
  // The file has the sections [\], [A\] and [\B]. The first stands for the root, which gets Title
  // from it. The other two have an empty part after or before the backslash and are left out,
  // which makes two notices. The unnamed stream is closed at the end of this statement, so the
  // file is complete before the reader opens it.
  std::ofstream(file) << "[\\]\nTitle=t\n[A\\]\nx=1\n[\\B]\ny=2\n";
  TIniStructureGenerator reader(file.string());
  reader.BuildStructure();
  // The file can go as soon as the structure is built; what follows works on the structure in
  // memory.
  std::filesystem::remove(file);
  TSettingsCppWriter cpp;
  cpp.SetGenerator(&reader);
  TfrmSettingsEdit form;
  form.Checker = &cpp;
  form.SetGenerator(&reader);
  const std::string first = "The section [A\\] is left out: its path has a group without a name";
  const std::string second = "The section [\\B] is left out: its path has a group without a name";
  EXPECT_EQ(form.labProblems->text().toStdString(), "2 notices; first: " + first);
  EXPECT_EQ(form.labProblems->toolTip().toStdString(), first + "\n" + second);
  // An unknown type is a problem for the C++ writer too. It is set past the form, so the status
  // line changes when "Generate" checks again, and the problem then takes the place of the
  // notices.
  reader.Structure()->GroupType()->Settings().GetElems(0)->SetPropType(TPropType::ptUnknown);
  form.butGenerate->click();
  EXPECT_THAT(form.labProblems->text().toStdString(), ::testing::HasSubstr("has the type Unknown"));
  reader.Structure()->GroupType()->Settings().GetElems(0)->SetPropType(TPropType::ptString);
  form.butGenerate->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.labProblems->text().toStdString(), "2 notices; first: " + first);
}

TEST_F(EditorTest, RightClickActsOnTheNodeUnderTheMouse) {
  // A setting selected, the menu asked for over a group: "Delete" deletes the group.
  Select("Settings/Title");
  // The signal carries a position in the viewport of the tree, which is what visualItemRect gives.
  const QPoint at = form_.treStructure->visualItemRect(Node("Settings/Recent")).center();
  emit form_.treStructure->customContextMenuRequested(at);
  form_.mnuTree->hide();
  // The request itself has moved the selection from Title to Recent. The menu actions work on the
  // selection, so "Delete" then takes the group.
  EXPECT_EQ(form_.GetSelLink()->Name(), "Recent");
  form_.miDelete->trigger();
  EXPECT_EQ(Children("Settings"), (std::vector<std::string>{"Window", "Title"}));
}

TEST_F(EditorTest, SettingsShowTheirSourceValue) {
  TIniStructureGenerator reader(std::string(NW_TEST_DATA) + "/Demo.ini");
  reader.BuildStructure();
  TfrmSettingsEdit form;
  form.SetGenerator(&reader);
  QTreeWidgetItem* root = form.treStructure->topLevelItem(0);
  std::vector<std::string> shown;
  // Settings come after the groups, so the last child of the root is a setting. Column 0 holds the
  // name and column 1 the value from the source.
  for (QTreeWidgetItem* item : {root->child(root->childCount() - 1), root->child(1)->child(1)})
    shown.push_back(item->text(0).toStdString() + "=" + item->text(1).toStdString());
  EXPECT_EQ(shown, (std::vector<std::string>{"Title=Main", "Left=10"}));
}

TEST_F(EditorTest, DeletingSelectsTheParentAndKeepsTheNodeAlive) {
  Select("Settings/Window");
  TGroupLink* window = form_.GetSelLink();
  form_.miDelete->trigger();
  EXPECT_EQ(Children("Settings"), (std::vector<std::string>{"Recent", "Title"}));
  EXPECT_EQ(form_.GetSelLink(), reader_.Structure());
  EXPECT_EQ(reader_.Structure()->GroupType()->GroupLinks().Count(), 1);
  EXPECT_EQ(window->Name(), "Window");  // removed, not destroyed
  // Deleting removes the link from its parent type, while the type it pointed at stays known to
  // the reader.
  EXPECT_NE(Type("TWindowSettings"), nullptr);

  Select("Settings/Recent/File1");
  form_.miDelete->trigger();
  EXPECT_EQ(Type("TRecentSettings")->Settings().Count(), 0);
  // After a setting is deleted its group is selected, just as the parent group is after a group is
  // deleted.
  EXPECT_EQ(form_.GetSelNode()->text(0).toStdString(), "Recent");
}

TEST_F(EditorTest, NodeRemovedThroughOneSharingLinkIsDestroyedOnce) {
  // Recent and Window/Toolbar share TToolbarSettings; its Visible shows under both.
  Select("Settings/Recent");
  Pick(form_.cmbGroupType, "TToolbarSettings");
  Select("Settings/Recent/Visible");
  form_.miDelete->trigger();
  EXPECT_EQ(Type("TToolbarSettings")->Settings().Count(), 0);
  // The stale node under the other link still refers to it, can show it and delete it.
  Select("Settings/Window/Toolbar/Visible");
  EXPECT_EQ(form_.edPropName->text().toStdString(), "Visible");
  // The setting has already left the type, whose count is 0, so this second delete has just the
  // tree node left to remove.
  form_.miDelete->trigger();
  EXPECT_EQ(Children("Settings/Window/Toolbar"), std::vector<std::string>{});
}

// An editor on a source whose Recent group holds the run File1, File2, File3, and whose
// Recent group type is shared by a second link, so that its settings show twice.
class ListEditorTest : public EditorTest {
 protected:
  // Max has no number and another type, so it stays outside the run. Other starts with an empty
  // type of its own; the test points it at TRecentSettings to make the sharing.
  ListEditorTest()
      : EditorTest(
            {"",
             {{"Title", ptString}},
             {{"Recent",
               {{"File1", ptString}, {"File2", ptString}, {"File3", ptString}, {"Max", ptInteger}},
               {}},
              {"Other", {}, {}}}}) {}
};

TEST_F(ListEditorTest, MakeListTurnsTheRunIntoOneListAndSplitListTurnsItBack) {
  form_.chkShowSettingTypes->click();
  Select("Settings/Other");
  Pick(form_.cmbGroupType, "TRecentSettings");  // Other now shows the same settings
  Select("Settings/Recent/Max");
  EXPECT_FALSE(form_.miMakeList->isEnabled());
  EXPECT_FALSE(form_.miSplitList->isEnabled());
  Select("Settings/Recent/File2");
  EXPECT_TRUE(form_.miMakeList->isEnabled());
  EXPECT_FALSE(form_.miSplitList->isEnabled());

  // File1, File2 and File3 have the same stem and type and become one list named File, although
  // the selection was on the middle one.
  form_.miMakeList->trigger();
  EXPECT_EQ(Children("Settings/Recent"),
            (std::vector<std::string>{"File : String list", "Max : Integer"}));
  // The other link has to follow at once here, without being picked again as after a new setting.
  EXPECT_EQ(Children("Settings/Other"), Children("Settings/Recent"));
  ASSERT_NE(form_.GetSelSett(), nullptr);
  EXPECT_TRUE(form_.GetSelSett()->IsList());
  EXPECT_EQ(form_.edPropName->text().toStdString(), "File");
  EXPECT_FALSE(form_.miMakeList->isEnabled());
  EXPECT_TRUE(form_.miSplitList->isEnabled());

  // For a list the box sets the type of the elements; the setting remains a list.
  form_.cmbPropType->setCurrentIndex(int(ptWideString));  // the element type
  EXPECT_EQ(Text("Settings/Recent/File"), "File : WideString list");

  // The parts get their numbered names back but take the type the list has now, WideString, and
  // the first one is selected. Max stays behind them.
  form_.miSplitList->trigger();
  EXPECT_EQ(Children("Settings/Other"),
            (std::vector<std::string>{"File1 : WideString", "File2 : WideString",
                                      "File3 : WideString", "Max : Integer"}));
  EXPECT_EQ(form_.GetSelSett()->Name(), "File1");
}

TEST(EditStructure, GenerateCancelAndClose) {
  struct TCase {
    const char* id;
    std::function<void(QWidget*)> finish;
    bool result;
  } cases[] = {
      {"generate", [](QWidget* f) { Child<QPushButton>(f, "butGenerate")->click(); }, true},
      {"cancel", [](QWidget* f) { Child<QPushButton>(f, "butCancel")->click(); }, false},
      {"title bar", [](QWidget* f) { f->close(); }, false},
      {"esc then cancel",
       [](QWidget* f) {
         // Neither key may close the editor: Escape does not cancel it and Return does not press
         // "Generate". The dialog must still be there for the "Cancel" that follows.
         QTest::keyClick(Child<QTreeWidget>(f, "treStructure"), Qt::Key_Escape);
         QTest::keyClick(Child<QTreeWidget>(f, "treStructure"), Qt::Key_Return);
         EXPECT_TRUE(f->isVisible());
         Child<QPushButton>(f, "butCancel")->click();
       },
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.id);
    // Changes stay in the reader even after "Cancel", so each row needs a new one to start with
    // the original name.
    TScriptedReader reader(DemoSource());
    reader.BuildStructure();
    WhenModal([&](QWidget* form) {
      // The root is selected when the editor opens, so this box renames the root.
      Child<QLineEdit>(form, "edGroupName")->setText("Changed");
      c.finish(form);
    });
    EXPECT_EQ(EditStructure(reader), c.result);
    EXPECT_EQ(reader.Structure()->Name(), "Changed");  // changes stay, also on Cancel
  }
}

TEST_F(EditorTest, NodesShowTheirImageAlsoWhenSelected) {
  auto image = [](QTreeWidgetItem* item, QIcon::Mode mode) {
    // Compared as QImage, which compares the pixels; QPixmap has no such comparison.
    return item->icon(0).pixmap(16, mode).toImage();
  };
  const struct {
    const char* path;
    int index;
  } cases[] = {{"Settings", 0}, {"Settings/Window/Toolbar", 0}, {"Settings/Title", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Select(c.path);
    const QImage shown = form_.ImageList[c.index].pixmap(16).toImage();
    EXPECT_EQ(image(Node(c.path), QIcon::Normal), shown);
    // Qt tints an icon for the selected state unless it is given a picture for that state, so
    // equal pixels here mean the image is shown untinted.
    EXPECT_EQ(image(Node(c.path), QIcon::Selected), shown);
  }
  // If both images were the same, the checks above could not tell a group image from a setting
  // image.
  EXPECT_NE(form_.ImageList[0].pixmap(16).toImage(), form_.ImageList[1].pixmap(16).toImage());
}

TEST_F(EditorTest, SidePanelStretchesAndButtonsStayRight) {
  EXPECT_EQ(form_.size(), TForm::DesignClientSize(600, 460));
  EXPECT_EQ(form_.butGenerate->geometry(), QRect(418, 8, 75, 25));
  EXPECT_EQ(form_.butCancel->geometry(), QRect(506, 8, 75, 25));
  EXPECT_EQ(form_.panProperties->width(), 162);
  EXPECT_EQ(form_.edGroupName->geometry(), QRect(8, 40, 145, 21));
  // Copies taken before the resize. The width grows by 100, which moves "Generate" from x 418 to
  // 518, while the side panel and the box in it keep their size.
  const QRect edit = form_.edGroupName->geometry(), generate = form_.butGenerate->geometry();
  const int side = form_.panProperties->width();
  form_.resize(form_.width() + 100, form_.height() + 100);
  EXPECT_EQ(form_.panProperties->width(), side);
  EXPECT_EQ(form_.edGroupName->geometry(), edit);
  EXPECT_EQ(form_.butGenerate->geometry().x(), generate.x() + 100);
  EXPECT_EQ(form_.panOptions->height(), 98);
  EXPECT_EQ(form_.Panel1->height(), 39);
  EXPECT_EQ(form_.treStructure->indentation(), 19);
  // A default button would be pressed by Return in the dialog, and typing in the tree or a box
  // could then end the editing.
  EXPECT_FALSE(form_.butGenerate->isDefault());
}

}  // namespace
}  // namespace nw
