// The structure editor: shows a built structure as a tree of groups and settings and lets
// the user rename, retype, retarget, add and delete in it before the unit is generated.
#pragma once

#include <QIcon>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Forms.h"
#include "NwSettingsStructure.h"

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
// settings. Every change in the side panel goes straight into the structure. The form does
// not own the generator; it owns the links and settings removed with "Delete" and destroys
// them when it is destroyed, after the tree that may still refer to them.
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

  TStructureGenerator* Generator = nullptr;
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
  QPushButton* butGenerate;
  QPushButton* butCancel;
  QMenu* mnuTree;
  QAction* miNewGroup;
  QAction* miNewSetting;
  QAction* miDelete;
  // 0: the group glyph, 1: the setting glyph.
  std::array<QIcon, 2> ImageList;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildSidePanel();
  // Sets a node's text and marks it when its name is one the unit writer refuses.
  void SetNodeText(QTreeWidgetItem* item, const std::string& text);
  void RetextTree(QTreeWidgetItem* item);

  std::vector<std::unique_ptr<TSettNode>> removed_;
};

// Shows the structure editor on the generator's structure, which it changes in place.
// True when the user leaves it with "Generate", false on "Cancel" or the title bar's close.
NW_EXPERT_API bool EditStructure(TStructureGenerator& generator);

// True when a link held by `holder` could point at `candidate` without making a cycle:
// `candidate` is not `holder` and no chain of links leads from `candidate` to `holder`.
// A null holder (the root link) accepts every type.
NW_EXPERT_API bool CanHoldGroupType(const TGroupType* holder, const TGroupType* candidate);

}  // namespace nw
