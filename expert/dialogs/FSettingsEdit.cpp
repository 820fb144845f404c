/*
 * Shows a generator's structure of group links, group types and settings as a tree, with a side
 * panel for the selected node. Selecting an item loads its node into the panel; edits there or in
 * the context menu go straight into the structure, and the tree items concerned are refreshed.
 * Items hold only pointers to nodes, so a node of a shared group type can have several items, and
 * deleted nodes stay alive until the form goes. Generate first asks Checker for problems; if there
 * are some, the dialog stays open, marks the nodes and checks again after later edits.
 */
#include "FSettingsEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <cmath>
#include <unordered_set>

#include "FGetName.h"

namespace nw {

namespace {
// Wide enough that a group three levels down shows its type name and a setting its
// source value beside it without scrolling.
constexpr int kWidth = 600, kHeight = 460;
// These are design sizes. BuildSidePanel takes the strip's and the options' heights off the client
// height to get the box size its anchors refer to, so a change here shifts those calculations too.
constexpr int kSidePanelWidth = 162;
constexpr int kOptionsHeight = 98;
constexpr int kStripHeight = 39;
constexpr int kSplitterWidth = 4;
// Positions in ImageList, which the constructor fills in this same order.
constexpr int kGroupImage = 0, kSettingImage = 1;

// Node texts are UTF-8; the edit handlers convert back with toStdString, which gives UTF-8 again.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// An icon that shows `pixmap` unchanged also on a selected node, where the style would
// otherwise tint it with the selection colour.
QIcon NodeIcon(const QPixmap& pixmap) {
  QIcon icon(pixmap);
  icon.addPixmap(pixmap, QIcon::Selected);
  return icon;
}

// Five-pointed star: green body, blue outline, yellow centre.
QIcon GroupGlyph() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath star;
  for (int i = 0; i < 10; ++i) {
    // Even steps are the tips and odd steps the notches between them, 36 degrees apart. Since y
    // grows downwards, the start at minus 90 degrees points up: i = 0 gives the tip (8, 0.8), i =
    // 1 the notch near (9.9, 5.7).
    const double radius = i % 2 == 0 ? 7.5 : 3.2;
    const double angle = -M_PI / 2 + i * M_PI / 5;
    const QPointF p(8 + radius * std::cos(angle), 8.3 + radius * std::sin(angle));
    i == 0 ? star.moveTo(p) : star.lineTo(p);
  }
  star.closeSubpath();
  painter.setPen(QPen(QColor(0, 0, 200), 1));
  painter.setBrush(QColor(0, 170, 0));
  painter.drawPath(star);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 230, 0));
  painter.drawEllipse(QPointF(8, 8.6), 2.2, 2.2);
  // Painting must have ended before the pixmap is copied into an icon.
  painter.end();
  return NodeIcon(pixmap);
}

// A small blue-grey tag with a light face: a value, in colours that read as no warning.
QIcon SettingGlyph() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(70, 100, 140), 1));
  painter.setBrush(QColor(205, 222, 240));
  painter.drawRoundedRect(QRectF(3.5, 4.5, 9, 7), 2, 2);
  painter.setPen(QPen(QColor(70, 100, 140), 1));
  painter.drawLine(QPointF(6, 8), QPointF(10, 8));
  painter.end();
  return NodeIcon(pixmap);
}

// The ampersand in a caption makes Alt plus that letter move the focus to the buddy, so the
// control has to exist before its label. Both boxes of the side panel use Alt+N and Alt+T, which
// works because only one of them is visible at a time.
QLabel* NewLabel(const char* caption, QWidget* buddy, QWidget* parent, const char* name) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  label->setBuddy(buddy);
  return label;
}

// A check box with its text left of the box.
QCheckBox* NewCheckBox(const char* caption, QWidget* parent, const char* name) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  box->setLayoutDirection(Qt::RightToLeft);
  return box;
}

QGroupBox* NewGroupBox(const char* caption, QWidget* parent, const char* name) {
  auto* box = new QGroupBox(caption, parent);
  box->setObjectName(name);
  return box;
}

// An item can be expanded only once it belongs to a tree, so callers create it with its parent
// first and expand afterwards.
void ExpandAll(QTreeWidgetItem* item) {
  item->setExpanded(true);
  for (int i = 0; i < item->childCount(); ++i) ExpandAll(item->child(i));
}

// Decides by the class at run time which static_cast the callers may use: a node that is not a
// setting is taken as a group link. Null gives false too, so a caller that may hold null has to
// test for it before treating the node as a link.
bool IsSetting(const TSettNode* node) {
  return node != nullptr && node->InheritsFrom(TSetting::ClassInfo());
}

// True when a chain of links leads from `from` to `target` (or `from` is `target`).
bool Reaches(const TGroupType* from, const TGroupType* target,
             std::unordered_set<const TGroupType*>& seen) {
  if (from == target) return true;
  // A type is entered in `seen` before its links are followed. That way a type shared by several
  // links is searched once, and the search would end even if the links formed a circle. A link
  // without a type leads nowhere.
  if (from == nullptr || !seen.insert(from).second) return false;
  const TGroupLinks& links = from->GroupLinks();
  for (int i = 0; i < links.Count(); ++i)
    if (Reaches(links.GetElems(i)->GroupType(), target, seen)) return true;
  return false;
}

// The group type whose links hold `link`; null for the root link.
const TGroupType* HolderOf(const TGroupLink& link) {
  return link.Owner() != nullptr ? link.Owner()->Owner() : nullptr;
}
}  // namespace

// Searches from the candidate down for the holder. If B links to C and C links to A, then A may
// not hold B, as A would end up inside itself; A may not hold A either. The root link has no
// holder, so it accepts any type.
bool CanHoldGroupType(const TGroupType* holder, const TGroupType* candidate) {
  if (holder == nullptr) return true;
  std::unordered_set<const TGroupType*> seen;
  return !Reaches(candidate, holder, seen);
}

// Builds the controls, then the connections, and last fills the type list. The tree stays empty
// until SetGenerator is called.
TfrmSettingsEdit::TfrmSettingsEdit() : TForm(kWidth, kHeight, "Settings layout") {
  ImageList = {GroupGlyph(), SettingGlyph()};
  const QSize client = DesignClientSize(kWidth, kHeight);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Panel2 = new QWidget(this);
  Panel2->setObjectName("Panel2");
  layout->addWidget(Panel2, 1);
  auto* panel2Layout = new QHBoxLayout(Panel2);
  // A margin round the boxes, so that their titles do not sit on the window's edge.
  panel2Layout->setContentsMargins(6, 4, 6, 0);
  Splitter1 = new QSplitter(Qt::Horizontal, Panel2);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setHandleWidth(kSplitterWidth);
  Splitter1->setChildrenCollapsible(false);
  panel2Layout->addWidget(Splitter1);

  panStructure = NewGroupBox("Structure", Splitter1, "panStructure");
  auto* structureLayout = new QVBoxLayout(panStructure);
  structureLayout->setContentsMargins(4, 4, 4, 4);
  treStructure = new QTreeWidget(panStructure);
  treStructure->setObjectName("treStructure");
  treStructure->setHeaderHidden(true);
  // Column 0 the node's text, never cut (the tree scrolls sideways instead); column 1 the
  // value a setting has in the source.
  treStructure->setColumnCount(2);
  treStructure->header()->setStretchLastSection(true);
  treStructure->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  treStructure->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  treStructure->setIndentation(19);
  treStructure->setIconSize(QSize(16, 16));
  // Names are changed only in the side panel, so the item texts are always written by this code
  // from the nodes.
  treStructure->setEditTriggers(QAbstractItemView::NoEditTriggers);
  treStructure->setSelectionMode(QAbstractItemView::SingleSelection);
  treStructure->setContextMenuPolicy(Qt::CustomContextMenu);
  // The selection looks the same when the tree does not have the focus.
  QPalette palette = treStructure->palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  treStructure->setPalette(palette);
  structureLayout->addWidget(treStructure);

  panProperties = new QWidget(Splitter1);
  panProperties->setObjectName("panProperties");
  BuildSidePanel();
  // Extra width goes to the tree while the side panel keeps its own. With a form width of 600 the
  // sizes asked for are 434 and 162, and the splitter adjusts them to the room it really has.
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  Splitter1->setSizes({width() - kSplitterWidth - kSidePanelWidth, kSidePanelWidth});

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(kStripHeight);
  layout->addWidget(Panel1);
  auto* strip = new TAnchorLayout(Panel1, {client.width(), kStripHeight});
  butGenerate = new QPushButton("Generate", Panel1);
  butGenerate->setObjectName("butGenerate");
  butCancel = new QPushButton("Cancel", Panel1);
  butCancel->setObjectName("butCancel");
  for (QPushButton* button : {butGenerate, butCancel}) {
    // Neither button is pressed by Enter unless it has the focus itself.
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  labProblems = new QLabel(Panel1);
  labProblems->setObjectName("labProblems");
  labProblems->setWordWrap(true);
  labProblems->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPalette problemPalette = labProblems->palette();
  problemPalette.setColor(QPalette::WindowText, QColor(180, 0, 0));
  labProblems->setPalette(problemPalette);
  // The message ends at 8 + 402 = 410, eight units before the Generate button. Two lines of text
  // or so fit; the full text goes into the tool tip.
  strip->Place(labProblems, {8, 2, 402, 35}, akTopWide);
  strip->Place(butGenerate, {418, 8, 75, 25}, akTopRight);
  strip->Place(butCancel, {506, 8, 75, 25}, akTopRight);

  mnuTree = new QMenu(this);
  mnuTree->setObjectName("mnuTree");
  miNewGroup = mnuTree->addAction("New group...");
  miNewGroup->setObjectName("miNewGroup");
  miNewSetting = mnuTree->addAction("New setting...");
  miNewSetting->setObjectName("miNewSetting");
  miDelete = mnuTree->addAction("Delete");
  miDelete->setObjectName("miDelete");
  mnuTree->addSeparator();
  miMakeList = mnuTree->addAction("Make list");
  miMakeList->setObjectName("miMakeList");
  miSplitList = mnuTree->addAction("Split list");
  miSplitList->setObjectName("miSplitList");

  // The current item can be null here, for example while the tree is being cleared; the handler
  // ignores that.
  connect(treStructure, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { treStructureChange(current); });
  // The menu acts on the node under the mouse: it is selected first.
  connect(treStructure, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (QTreeWidgetItem* item = treStructure->itemAt(at)) treStructure->setCurrentItem(item);
    mnuTree->popup(treStructure->viewport()->mapToGlobal(at));
  });
  connect(chkShowGroupTypes, &QCheckBox::clicked, this, [this] { chkShowTypesClick(); });
  connect(chkShowSettingTypes, &QCheckBox::clicked, this, [this] { chkShowTypesClick(); });
  // The clicked signal comes from the user only, so the setChecked call in SetGenerator does not
  // write the option back. Before a generator is set there is nothing to write to.
  connect(chkPascalDefaults, &QCheckBox::clicked, this, [this](bool checked) {
    if (Generator) Generator->UnitOptions().PascalDefaults = checked;
  });
  // Unlike clicked, textChanged is also raised by setText. The handlers of the edit boxes and of
  // the type box therefore return at once while Updating is set.
  connect(edPropName, &QLineEdit::textChanged, this, [this] { edPropNameChange(); });
  connect(cmbPropType, &QComboBox::currentTextChanged, this, [this] { cmbPropTypeChange(); });
  connect(edGroupName, &QLineEdit::textChanged, this, [this] { edGroupNameChange(); });
  // Every pick of the user counts, also of the type the link has already: it rebuilds the
  // node, which brings a node up to date with changes made below another link of its type.
  connect(cmbGroupType, &QComboBox::activated, this, [this] { cmbGroupTypeChange(); });
  connect(edPath, &QLineEdit::textChanged, this, [this] { edPathChange(); });
  connect(miNewGroup, &QAction::triggered, this, [this] { miNewGroupClick(); });
  connect(miNewSetting, &QAction::triggered, this, [this] { miNewSettingClick(); });
  connect(miDelete, &QAction::triggered, this, [this] { miDeleteClick(); });
  connect(miMakeList, &QAction::triggered, this, [this] { miMakeListClick(); });
  connect(miSplitList, &QAction::triggered, this, [this] { miSplitListClick(); });
  connect(butGenerate, &QPushButton::clicked, this, [this] { butGenerateClick(); });
  connect(butCancel, &QPushButton::clicked, this, &QDialog::reject);

  // Filling the type box can raise its change signal, which is already connected. The tree has no
  // selected setting yet, so the handler does nothing.
  FormCreate();
}

// Lays out the side panel: "Property" and "Group" in one place above "Options".
void TfrmSettingsEdit::BuildSidePanel() {
  const QSize client = DesignClientSize(kWidth, kHeight);
  // The property and group boxes share one place and one design size. For a client height of 460
  // that is 460 - 39 - 98 = 323.
  const QSize boxDesign{kSidePanelWidth, client.height() - kStripHeight - kOptionsHeight};
  auto* layout = new QVBoxLayout(panProperties);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  panProperty = NewGroupBox("Property", panProperties, "panProperty");
  auto* prop = new TAnchorLayout(panProperty, boxDesign);
  edPropName = new QLineEdit(panProperty);
  edPropName->setObjectName("edPropName");
  cmbPropType = new QComboBox(panProperty);
  cmbPropType->setObjectName("cmbPropType");
  cmbPropType->setEditable(true);
  // Typed text must not become a new row, because a row's index is used as the ordinal of the
  // property type.
  cmbPropType->setInsertPolicy(QComboBox::NoInsert);
  labPropName = NewLabel("&Name:", edPropName, panProperty, "labPropName");
  labPropType = NewLabel("&Type:", cmbPropType, panProperty, "labPropType");
  chkIsSet = NewCheckBox("Is a set", panProperty, "chkIsSet");
  prop->Place(labPropName, {8, 24, 145, 13});
  prop->Place(edPropName, {8, 40, 145, 21}, akTopWide);
  prop->Place(labPropType, {8, 72, 145, 13});
  prop->Place(cmbPropType, {8, 88, 145, 21}, akTopWide);
  prop->Place(chkIsSet, {8, 112, 145, 17});
  layout->addWidget(panProperty, 1);

  panGroup = NewGroupBox("Group", panProperties, "panGroup");
  auto* group = new TAnchorLayout(panGroup, boxDesign);
  edGroupName = new QLineEdit(panGroup);
  edGroupName->setObjectName("edGroupName");
  cmbGroupType = new QComboBox(panGroup);
  cmbGroupType->setObjectName("cmbGroupType");
  edPath = new QLineEdit(panGroup);
  edPath->setObjectName("edPath");
  labGroupName = NewLabel("&Name:", edGroupName, panGroup, "labGroupName");
  labGroupType = NewLabel("&Type:", cmbGroupType, panGroup, "labGroupType");
  labPath = NewLabel("&Path:", edPath, panGroup, "labPath");
  labStatus = new QLabel(panGroup);
  labStatus->setObjectName("labStatus");
  labStatus->setWordWrap(true);
  labStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  group->Place(labGroupName, {8, 24, 145, 13});
  group->Place(edGroupName, {8, 40, 145, 21}, akTopWide);
  group->Place(labGroupType, {8, 72, 145, 13});
  group->Place(cmbGroupType, {8, 88, 145, 21}, akTopWide);
  group->Place(labPath, {8, 120, 145, 13});
  group->Place(edPath, {8, 136, 145, 21}, akTopWide);
  group->Place(labStatus, {8, 168, 145, 80}, akTopWide);
  layout->addWidget(panGroup, 1);
  // Both boxes have the same stretch in the layout, so hiding one gives its room to the other.
  // ShowSetting and ShowGroupLink switch between them.
  panGroup->hide();

  panOptions = NewGroupBox("Options", panProperties, "panOptions");
  panOptions->setFixedHeight(kOptionsHeight);
  auto* options = new TAnchorLayout(panOptions, {kSidePanelWidth, kOptionsHeight});
  chkShowGroupTypes = NewCheckBox("Show group types", panOptions, "chkShowGroupTypes");
  chkShowSettingTypes = NewCheckBox("Show settings types", panOptions, "chkShowSettingTypes");
  options->Place(chkShowGroupTypes, {8, 24, 145, 17});
  chkPascalDefaults = NewCheckBox("Assign source values", panOptions, "chkPascalDefaults");
  chkPascalDefaults->setToolTip(
      "Object Pascal: the constructors assign the values the source holds, so that a "
      "setting the medium lacks keeps them (C++ headers always start with them)");
  options->Place(chkShowSettingTypes, {8, 48, 145, 17});
  options->Place(chkPascalDefaults, {8, 72, 145, 17});
  layout->addWidget(panOptions);

  setTabOrder(edPropName, cmbPropType);
  setTabOrder(cmbPropType, chkIsSet);
  setTabOrder(edGroupName, cmbGroupType);
  setTabOrder(cmbGroupType, edPath);
}

TfrmSettingsEdit::~TfrmSettingsEdit() {
  // The tree goes first, without reporting selection changes, so that no handler runs on
  // a half-destroyed form; then the removed nodes it referred to are destroyed, once.
  treStructure->blockSignals(true);
  delete treStructure;
  removed_.clear();
}

// Rows are added in ordinal order, so row n stands for the property type with ordinal n.
// ShowSetting and cmbPropTypeChange cast between the two and rely on this: the rows must not be
// sorted or filtered.
void TfrmSettingsEdit::FormCreate() {
  TStringList names;
  ListTypes(names);
  cmbPropType->clear();
  for (int i = 0; i < names.Count(); ++i) cmbPropType->addItem(Q(names[i]));
}

void TfrmSettingsEdit::ListTypes(TStrings& list) {
  list.Clear();
  for (int ordinal = 0; ordinal < PropTypeCount; ++ordinal)
    list.Add(GetTypeName(static_cast<TPropType>(ordinal)));
}

// The generator must not be null and must have built its structure. It is stored first because
// filling the tree selects the root, and showing the root already asks Generator for the group
// types. PopulateTree adds a root without clearing the tree, so this is meant to be called once
// for a form.
void TfrmSettingsEdit::SetGenerator(TStructureGenerator* generator) {
  Generator = generator;
  chkPascalDefaults->setChecked(generator->UnitOptions().PascalDefaults);
  PopulateTree();
  ShowNotices();
}

// The label has room for little text, so it shows a count and the first notice, such as "3
// notices; first: ...", and the tool tip lists them all. CheckProblems calls this as well, to
// replace the problem text once no problem is left.
void TfrmSettingsEdit::ShowNotices() {
  const std::vector<std::string>& notices = Generator->Notices();
  if (notices.empty()) {
    labProblems->clear();
    labProblems->setToolTip(QString());
    return;
  }
  std::string all;
  for (const std::string& notice : notices) all += (all.empty() ? "" : "\n") + notice;
  labProblems->setText(Q(notices.size() > 1 ? IntToStr(static_cast<int>(notices.size())) +
                                                  " notices; first: " + notices.front()
                                            : notices.front()));
  labProblems->setToolTip(Q(all));
}

void TfrmSettingsEdit::PopulateTree() {
  TGroupLink* root = Generator->Structure();
  auto* item = new QTreeWidgetItem(treStructure, {Q(root->Name())});
  // The node pointer has to be in place before PopNodeLink, which reads it back through NodeOf.
  item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(root)));
  PopNodeLink(item);
  // Selecting the root runs treStructureChange, which loads the side panel and enables the menu
  // items.
  treStructure->setCurrentItem(item);
  ExpandAll(item);
}

// One half of the recursion that builds the tree: NewNode fills the item through PopNode, and for
// a link PopNodeLink comes back here with the lists of its type. It ends because no type contains
// itself, the rule CanHoldGroupType keeps when a type is chosen. A shared type is walked again for
// each link to it.
void TfrmSettingsEdit::AddSettNodes(const TSettNodes& nodes, QTreeWidgetItem* parent) {
  for (int i = 0; i < nodes.Count(); ++i) NewNode(nodes.GetElems(i), parent);
}

QTreeWidgetItem* TfrmSettingsEdit::NewNode(TSettNode* node, QTreeWidgetItem* parent) {
  auto* item = new QTreeWidgetItem(parent, {Q(node->Name())});
  item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(node)));
  PopNode(item);
  return item;
}

void TfrmSettingsEdit::PopNode(QTreeWidgetItem* item) {
  if (IsSetting(NodeOf(item)))
    PopNodeSett(item);
  else
    PopNodeLink(item);
}

void TfrmSettingsEdit::PopNodeLink(QTreeWidgetItem* item) {
  auto* link = static_cast<TGroupLink*>(NodeOf(item));
  SetNodeText(item, GroupText(*link));
  item->setIcon(0, ImageList[kGroupImage]);
  // Destroys the old tree items only; the nodes they pointed to belong to the structure. This
  // makes the method usable both for a new item and for bringing an existing one up to date.
  qDeleteAll(item->takeChildren());
  if (TGroupType* type = link->GroupType()) {
    // Groups come before settings under a link, which is why a new group rebuilds the whole item
    // while a new setting can be added at the end.
    AddSettNodes(type->GroupLinks(), item);
    AddSettNodes(type->Settings(), item);
  }
  ExpandAll(item);
}

void TfrmSettingsEdit::PopNodeSett(QTreeWidgetItem* item) {
  auto* setting = static_cast<TSetting*>(NodeOf(item));
  SetNodeText(item, SettingsText(*setting));
  item->setIcon(0, ImageList[kSettingImage]);
  // The source's value, on one line however it is written.
  QString value = Q(setting->SourceValue().value_or(""));
  // Each control character becomes one blank, so a value with CR LF between two words shows two
  // blanks there. A setting without a source value gets an empty column.
  value.replace(QRegularExpression("[\\x00-\\x1f]"), " ");
  item->setText(1, value);
  item->setToolTip(1, value);
  item->setForeground(1, QBrush(treStructure->palette().color(QPalette::Disabled, QPalette::Text)));
}

// With types shown, a link "Main" to the type "TMain" reads "Main : TMain". A link without a type
// shows its name alone.
std::string TfrmSettingsEdit::GroupText(const TGroupLink& link) const {
  if (!chkShowGroupTypes->isChecked() || link.GroupType() == nullptr) return link.Name();
  return link.Name() + " : " + link.GroupType()->Name();
}

std::string TfrmSettingsEdit::SettingsText(const TSetting& setting) const {
  if (!chkShowSettingTypes->isChecked()) return setting.Name();
  return setting.Name() + " : " + SettingTypeText(setting);
}

// Sets the text of column 0 together with the problem mark, looked up by node in problems_. The
// unmarked case resets colour and tool tip explicitly, as the item may still carry a mark from an
// earlier check.
void TfrmSettingsEdit::SetNodeText(QTreeWidgetItem* item, const std::string& text) {
  item->setText(0, Q(text));
  auto problem = problems_.find(NodeOf(item));
  if (problem == problems_.end()) {
    item->setForeground(0, QBrush());
    item->setToolTip(0, QString());
  } else {
    item->setForeground(0, QBrush(Qt::red));
    item->setToolTip(0, Q(problem->second));
  }
}

// Asks Checker, which must not be null, for the problems, refreshes all marks and the message, and
// returns true when nothing was found. An exception from the check counts as a problem without a
// node: nothing in the tree is marked, but the message shows its text.
bool TfrmSettingsEdit::CheckProblems() {
  problems_.clear();
  std::vector<TStructureProblem> problems;
  std::string failure;
  try {
    problems = Checker->StructureProblems();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  for (const TStructureProblem& problem : problems) {
    // Several problems of one node are joined, one per line, for its tool tip. A problem about the
    // whole unit is stored under null, which matches no tree item, so only the message below the
    // tree tells of it.
    std::string& text = problems_[problem.Node];
    text += (text.empty() ? "" : "\n") + problem.Text;
  }
  // Once problems were shown, later changes keep the marks up to date until the dialog
  // closes, also after a change that mends them all.
  const bool found = !problems.empty() || !failure.empty();
  shown_ = shown_ || found;
  // The whole tree is walked, not just the nodes with problems, so that marks of mended nodes
  // disappear.
  for (int i = 0; i < treStructure->topLevelItemCount(); ++i)
    MarkTree(treStructure->topLevelItem(i));
  if (!found) {
    ShowNotices();
    return true;
  }
  std::string all = failure;
  for (const TStructureProblem& problem : problems) all += (all.empty() ? "" : "\n") + problem.Text;
  // If the check threw, the list of problems is still empty and `failure` is the only text;
  // otherwise there is at least one problem, so front() exists.
  const std::string first = failure.empty() ? problems.front().Text : failure;
  labProblems->setText(Q(problems.size() > 1 ? IntToStr(static_cast<int>(problems.size())) +
                                                   " problems; first: " + first
                                             : first));
  labProblems->setToolTip(Q(all));
  return false;
}

// Called after edits. It does nothing until a press of Generate has found problems for the first
// time, so a structure still being put together is not marked too early.
void TfrmSettingsEdit::Recheck() {
  if (shown_ && Checker != nullptr) CheckProblems();
}

// Keeps the text the item has and renews only its mark. All items that show the same node get the
// same mark.
void TfrmSettingsEdit::MarkTree(QTreeWidgetItem* item) {
  SetNodeText(item, item->text(0).toStdString());
  for (int i = 0; i < item->childCount(); ++i) MarkTree(item->child(i));
}

// Accepting ends the dialog with success. Without a Checker the structure is accepted unchecked.
void TfrmSettingsEdit::butGenerateClick() {
  if (Checker == nullptr || CheckProblems()) accept();
}

TSettNode* TfrmSettingsEdit::NodeOf(const QTreeWidgetItem* item) {
  if (item == nullptr) return nullptr;
  return static_cast<TSettNode*>(item->data(0, Qt::UserRole).value<void*>());
}

QTreeWidgetItem* TfrmSettingsEdit::GetSelNode() const { return treStructure->currentItem(); }

// Null both when nothing is selected and when a setting is selected, so handlers for links need
// just one test.
TGroupLink* TfrmSettingsEdit::GetSelLink() const {
  TSettNode* node = NodeOf(GetSelNode());
  return node == nullptr || IsSetting(node) ? nullptr : static_cast<TGroupLink*>(node);
}

TSetting* TfrmSettingsEdit::GetSelSett() const {
  TSettNode* node = NodeOf(GetSelNode());
  return IsSetting(node) ? static_cast<TSetting*>(node) : nullptr;
}

// Loads the panel that fits the node and adapts the menu. A group can be added only below a link,
// a setting below a link or beside another setting, and the root item, having no parent, cannot be
// deleted.
void TfrmSettingsEdit::treStructureChange(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  TSettNode* node = NodeOf(item);
  if (IsSetting(node))
    ShowSetting(static_cast<TSetting*>(node));
  else
    ShowGroupLink(static_cast<TGroupLink*>(node));
  miNewGroup->setEnabled(!IsSetting(node));
  miNewSetting->setEnabled(true);
  miDelete->setEnabled(item->parent() != nullptr);
  const auto* setting = IsSetting(node) ? static_cast<const TSetting*>(node) : nullptr;
  miMakeList->setEnabled(
      setting != nullptr &&
      !NumberedRun(*static_cast<const TSettings*>(setting->Owner()), *setting).empty());
  miSplitList->setEnabled(setting != nullptr && setting->IsList());
}

// Without a resulting list the tree is left alone. Otherwise it is rebuilt as a whole and the list
// setting selected.
void TfrmSettingsEdit::miMakeListClick() {
  TSetting* setting = GetSelSett();
  if (setting == nullptr) return;
  if (TSetting* list = MakeListSetting(*static_cast<TSettings*>(setting->Owner()), *setting))
    RebuildTreeSelecting(list);
}

void TfrmSettingsEdit::miSplitListClick() {
  TSetting* setting = GetSelSett();
  if (setting == nullptr || !setting->IsList()) return;
  RebuildTreeSelecting(SplitListSetting(*static_cast<TSettings*>(setting->Owner()), *setting));
}

// PopulateTree selects the root first, so the root stays selected if `node` is not found. For a
// node shown several times the first item in tree order is chosen.
void TfrmSettingsEdit::RebuildTreeSelecting(const TSettNode* node) {
  // Every node of a shared group type is rebuilt, so no tree node keeps a setting that
  // the change destroyed.
  treStructure->clear();
  PopulateTree();
  QTreeWidgetItemIterator it(treStructure);
  for (; *it; ++it)
    if (NodeOf(*it) == node) {
      treStructure->setCurrentItem(*it);
      return;
    }
}

void TfrmSettingsEdit::ShowSetting(TSetting* setting) {
  // The setText and setCurrentIndex calls below raise change signals. Without this flag the
  // handlers would take them for user input and write to the selected node while the panel is only
  // half loaded.
  Updating = true;
  panGroup->hide();
  panProperty->show();
  panProperty->raise();
  edPropName->setText(Q(setting->Name()));
  cmbPropType->setCurrentIndex(static_cast<int>(setting->PropType()));
  Updating = false;
}

void TfrmSettingsEdit::ShowGroupLink(TGroupLink* link) {
  Updating = true;
  panProperty->hide();
  panGroup->show();
  panGroup->raise();
  labStatus->clear();
  edGroupName->setText(Q(link->Name()));
  TStringList types;
  Generator->GetAllGroupTypes(types);
  // The types on the way up to the root are left out of the choice, since each of them contains
  // this link and picking one would close a circle. Types that would do so by another route are
  // still listed; cmbGroupTypeChange refuses them.
  std::unordered_set<const TObject*> ancestorTypes;
  for (QTreeWidgetItem* up = GetSelNode() ? GetSelNode()->parent() : nullptr; up != nullptr;
       up = up->parent())
    ancestorTypes.insert(static_cast<TGroupLink*>(NodeOf(up))->GroupType());
  // Counting down keeps the indexes still to be visited valid when an entry is deleted.
  for (int i = types.Count() - 1; i >= 0; --i)
    if (ancestorTypes.count(types.Objects(i)) != 0) types.Delete(i);
  cmbGroupType->clear();
  for (int i = 0; i < types.Count(); ++i) cmbGroupType->addItem(Q(types[i]));
  cmbGroupType->setCurrentIndex(
      link->GroupType() ? cmbGroupType->findText(Q(link->GroupType()->Name()), Qt::MatchFixedString)
                        : -1);
  edPath->setText(Q(link->Path()));
  Updating = false;
}

// Only the texts change, not the items, so the selection and the expanded nodes stay as they are.
void TfrmSettingsEdit::chkShowTypesClick() {
  for (int i = 0; i < treStructure->topLevelItemCount(); ++i)
    RetextTree(treStructure->topLevelItem(i));
}

void TfrmSettingsEdit::RetextTree(QTreeWidgetItem* item) {
  TSettNode* node = NodeOf(item);
  SetNodeText(item, IsSetting(node) ? SettingsText(*static_cast<TSetting*>(node))
                                    : GroupText(*static_cast<TGroupLink*>(node)));
  for (int i = 0; i < item->childCount(); ++i) RetextTree(item->child(i));
}

void TfrmSettingsEdit::edPropNameChange() {
  TSetting* setting = GetSelSett();
  if (Updating || setting == nullptr) return;
  setting->SetName(edPropName->text().toStdString());
  SetNodeText(GetSelNode(), setting->Name());
  Recheck();
}

// Takes the type whose name the box shows (picked, or typed in any letter case); a text
// that names no type leaves the setting's type as it was.
void TfrmSettingsEdit::cmbPropTypeChange() {
  TSetting* setting = GetSelSett();
  if (Updating || setting == nullptr) return;
  // The comparison ignores letter case but needs the whole text, so while a name is being typed
  // the setting keeps its old type until the text matches a row.
  const int index = cmbPropType->findText(cmbPropType->currentText(), Qt::MatchFixedString);
  if (index < 0) return;
  setting->SetPropType(static_cast<TPropType>(index));
  // Reloading the panel puts the list's own spelling in the box; Updating keeps this from calling
  // the handler again.
  ShowSetting(setting);
  SetNodeText(GetSelNode(), SettingsText(*setting));
  Recheck();
}

void TfrmSettingsEdit::edGroupNameChange() {
  TGroupLink* link = GetSelLink();
  if (Updating || link == nullptr) return;
  link->SetName(edGroupName->text().toStdString());
  SetNodeText(GetSelNode(), link->Name());
  Recheck();
}

// Points the link at the chosen group type and rebuilds its subtree. A type that already
// contains the link's own holder, directly or through shared types, would make the
// structure cyclic: the choice is refused, the box goes back and the status says why.
void TfrmSettingsEdit::cmbGroupTypeChange() {
  TGroupLink* link = GetSelLink();
  if (Updating || link == nullptr) return;
  TGroupType* type = Generator->FindType(cmbGroupType->currentText().toStdString());
  if (type == nullptr) {
    cmbGroupType->setCurrentIndex(cmbGroupType->count() > 0 ? 0 : -1);
    return;
  }
  const TGroupType* holder = HolderOf(*link);
  // The list leaves out only the types above the link in this branch. Suppose A holds this link
  // and D, found elsewhere, links to A: D is offered, but choosing it would make A contain D and D
  // contain A.
  if (!CanHoldGroupType(holder, type)) {
    cmbGroupType->setCurrentIndex(
        link->GroupType()
            ? cmbGroupType->findText(Q(link->GroupType()->Name()), Qt::MatchFixedString)
            : -1);
    labStatus->setText(Q(type->Name() + " contains " + holder->Name() + ", which holds " +
                         link->Name() + ": the group type was not changed"));
    return;
  }
  labStatus->clear();
  link->SetGroupType(type);
  // Rebuilds the selected item only. Items that show the same link in other branches keep their
  // old children until they are rebuilt themselves.
  PopNodeLink(GetSelNode());
  Recheck();
}

// The path is not shown in the tree, so no item text changes; it can still cause or mend a
// problem.
void TfrmSettingsEdit::edPathChange() {
  TGroupLink* link = GetSelLink();
  if (Updating || link == nullptr) return;
  link->SetPath(edPath->text().toStdString());
  Recheck();
}

void TfrmSettingsEdit::miNewGroupClick() {
  TGroupLink* link = GetSelLink();
  if (link == nullptr || link->GroupType() == nullptr) return;
  std::string name;
  if (!GetName(name, "group")) return;
  // The new link goes into the group type, not into the selected link, so all links to that type
  // share it. A link without a type has no list to put it in, hence the test above.
  Generator->MakeGroupLink(name, link->GroupType()->GroupLinks());
  PopNodeLink(GetSelNode());
  Recheck();
}

// With a setting selected, the new one goes into the same list and its item beside the selected
// one. With a link selected, it goes into the settings of the link's type and its item below the
// link. Either way it becomes the selected item, ready for editing in the panel.
void TfrmSettingsEdit::miNewSettingClick() {
  QTreeWidgetItem* selected = GetSelNode();
  if (selected == nullptr) return;
  TSetting* sibling = GetSelSett();
  TGroupLink* link = GetSelLink();
  if (sibling == nullptr && (link == nullptr || link->GroupType() == nullptr)) return;
  std::string name;
  if (!GetName(name, "property")) return;
  QTreeWidgetItem* item;
  if (sibling != nullptr) {
    TSetting* setting = static_cast<TSettings*>(sibling->Owner())->New(name);
    item = NewNode(setting, selected->parent());
  } else {
    item = NewNode(link->GroupType()->Settings().New(name), selected);
  }
  treStructure->setCurrentItem(item);
  Recheck();
}

void TfrmSettingsEdit::miDeleteClick() {
  QTreeWidgetItem* selected = GetSelNode();
  if (selected == nullptr || selected->parent() == nullptr) return;
  TSettNode* node = NodeOf(selected);
  // A node shown under several links of a shared type may be removed through one of them
  // already; it is then no longer in its list and is kept only once.
  if (node->Owner() != nullptr && node->Owner()->Remove(node) >= 0) removed_.emplace_back(node);
  QTreeWidgetItem* parent = selected->parent();
  // The selection moves to the parent while the old item still exists, so the change handler sees
  // a valid current item; only then is the item deleted. The parent was fetched earlier for the
  // same reason.
  treStructure->setCurrentItem(parent);
  delete selected;
  Recheck();
}

// Edits go into the generator's structure as they are made, so it holds them even when the result
// is false. `checker` may be null; otherwise it should be set to the same generator, because marks
// are matched by node pointer. Deleted nodes are destroyed with the form on return.
bool EditStructure(TStructureGenerator& generator, const TSettingsWriter* checker) {
  TfrmSettingsEdit form;
  form.Checker = checker;
  form.SetGenerator(&generator);
  return form.exec() == QDialog::Accepted;
}

}  // namespace nw
