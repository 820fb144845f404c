// The structure editor: shows a built structure as a tree of groups and settings and lets
// the user rename, retype, retarget, add and delete in it before the unit is generated.
#pragma once

#include <QIcon>
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Forms.h"
#include "NwSettingsStructure.h"
#include "NwSettingsWriter.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace nw {

// Dialog "Settings layout". Every tree node refers to one node of the generator's
// structure: the top node to the root link, group nodes to links, setting nodes to
// settings; a setting node shows the value read from the source in its second column.
// Every change in the side panel goes straight into the structure. With a Checker,
// "Generate" closes the dialog only when the checker's writer finds no problem; otherwise
// the offending nodes are marked (red, the reasons in their tooltips), the status line
// says what is wrong, and the marks follow every later change. The form does not own the
// generator or the checker; it owns the links and settings removed with "Delete" and
// destroys them when it is destroyed, after the tree that may still refer to them.
class NW_EXPERT_API TfrmSettingsEdit : public TForm {
 public:
  TfrmSettingsEdit();
  ~TfrmSettingsEdit() override;

  // Sets the structure to edit and builds the tree from it.
  void SetGenerator(TStructureGenerator* generator);
  void PopulateTree();
  void AddSettNodes(const TSettNodes& nodes, QTreeWidgetItem* parent);
  QTreeWidgetItem* NewNode(TSettNode* node, QTreeWidgetItem* parent);
  // Refreshes a node: a setting node's text and image, or a group node's text, image and
  // whole subtree (rebuilt from the link's group type, then expanded).
  void PopNode(QTreeWidgetItem* item);
  void PopNodeLink(QTreeWidgetItem* item);
  void PopNodeSett(QTreeWidgetItem* item);
  // The node text: the name, followed by " : " and the type name when its option is on.
  std::string GroupText(const TGroupLink& link) const;
  std::string SettingsText(const TSetting& setting) const;
  // Empties `list`, then adds the name of each value type, in ordinal order.
  static void ListTypes(TStrings& list);
  void ShowSetting(TSetting* setting);
  void ShowGroupLink(TGroupLink* link);
  QTreeWidgetItem* GetSelNode() const;
  TGroupLink* GetSelLink() const;
  TSetting* GetSelSett() const;
  // The structure node a tree node refers to.
  static TSettNode* NodeOf(const QTreeWidgetItem* item);

  // Event handlers.
  void FormCreate();
  void treStructureChange(QTreeWidgetItem* item);
  void chkShowTypesClick();
  void edPropNameChange();
  void cmbPropTypeChange();
  void edGroupNameChange();
  void cmbGroupTypeChange();
  void edPathChange();
  void miNewGroupClick();
  void miNewSettingClick();
  void miDeleteClick();
  // Closes the dialog with OK when there is no checker or it finds no problem; marks the
  // problems otherwise.
  void butGenerateClick();
  // Turns the run of numbered settings (File1, File2, ...) that the selected setting
  // belongs to into one list setting, or the selected list setting back into its numbered
  // settings; the tree is rebuilt with the result selected.
  void miMakeListClick();
  void miSplitListClick();

  TStructureGenerator* Generator = nullptr;
  // The writer whose checks "Generate" runs; none: "Generate" always closes the dialog.
  const TSettingsWriter* Checker = nullptr;
  bool Updating = false;

  QWidget* Panel2;
  QSplitter* Splitter1;
  QGroupBox* panStructure;
  QTreeWidget* treStructure;
  QWidget* panProperties;
  QGroupBox* panProperty;
  QLabel* labPropName;
  QLineEdit* edPropName;
  QLabel* labPropType;
  QComboBox* cmbPropType;
  QCheckBox* chkIsSet;
  QGroupBox* panGroup;
  QLabel* labGroupName;
  QLineEdit* edGroupName;
  QLabel* labGroupType;
  QComboBox* cmbGroupType;
  QLabel* labPath;
  QLineEdit* edPath;
  // Says why the last choice of a group type was refused; empty otherwise.
  QLabel* labStatus;
  QGroupBox* panOptions;
  QCheckBox* chkShowGroupTypes;
  QCheckBox* chkShowSettingTypes;
  // The generator's UnitOptions().PascalDefaults.
  QCheckBox* chkPascalDefaults;
  QWidget* Panel1;
  // The status line: why "Generate" did not close the dialog; otherwise what the build
  // left out of the source (the generator's Notices), or empty.
  QLabel* labProblems;
  QPushButton* butGenerate;
  QPushButton* butCancel;
  QMenu* mnuTree;
  QAction* miNewGroup;
  QAction* miNewSetting;
  QAction* miDelete;
  QAction* miMakeList;
  QAction* miSplitList;
  // 0: the group glyph, 1: the setting glyph.
  std::array<QIcon, 2> ImageList;

 private:
  void BuildSidePanel();
  // Sets a node's text, and its mark when the last check found problems with its node.
  void SetNodeText(QTreeWidgetItem* item, const std::string& text);
  void RetextTree(QTreeWidgetItem* item);
  // Runs the checker, keeps its problems, marks the tree and fills the status line; true
  // when there is none. Nothing is marked before the first "Generate".
  bool CheckProblems();
  // After a change: checks again when problems are shown, so the marks stay true.
  void Recheck();
  // Fills the status line with the generator's notices (the first, or their count and the
  // first; all of them in its tooltip), or clears it when there are none.
  void ShowNotices();
  void MarkTree(QTreeWidgetItem* item);
  // Builds the tree afresh from the structure and selects the first node of `node`.
  void RebuildTreeSelecting(const TSettNode* node);

  std::vector<std::unique_ptr<TSettNode>> removed_;
  // The reasons of the last check, by node; shown_ is true from the first check that found
  // problems on.
  std::unordered_map<const TSettNode*, std::string> problems_;
  bool shown_ = false;
};

// Shows the structure editor on the generator's structure, which it changes in place.
// True when the user leaves it with "Generate", false on "Cancel" or the title bar's close.
// With a checker, "Generate" leaves it only once that writer can write the structure.
NW_EXPERT_API bool EditStructure(TStructureGenerator& generator,
                                 const TSettingsWriter* checker = nullptr);

// True when a link held by `holder` could point at `candidate` without making a cycle:
// `candidate` is not `holder` and no chain of links leads from `candidate` to `holder`.
// A null holder (the root link) accepts every type.
NW_EXPERT_API bool CanHoldGroupType(const TGroupType* holder, const TGroupType* candidate);

}  // namespace nw
