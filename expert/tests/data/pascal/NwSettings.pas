{ The test suite's Pascal version of the runtime's settings unit that really loads and saves: a
  TSettingsGroup whose published properties an ISettingsStorage reads and writes by kind,
  depth first, each group before its sub-groups; Describe lists the group tree that a
  settings unit creates. }
unit NwSettings;

{$M+}

interface

type
  TSettingsGroup = class
  private
    fName: string;
    fParent: TSettingsGroup;
    fGroups: array of TSettingsGroup;
  public
    constructor Create(const AName: string; const AParent: TSettingsGroup = nil);
    destructor Destroy; override;
    { The group names below the root, joined by "\"; empty for the root. }
    function GroupPath: string;
    function GroupCount: Integer;
    function Group(I: Integer): TSettingsGroup;
    { One line per group, "[" + its name + "]", sub-groups indented below it. }
    function Describe(const Indent: string): string;
  end;

  ISettingsStorage = interface
    procedure LoadAll(Group: TSettingsGroup);
    procedure SaveAll(Group: TSettingsGroup);
  end;

{ The name a group is stored under: its key, element or last section path part. }
function GroupName(Group: TSettingsGroup): string;
{ The group that Group was created in; nil for the top group. }
function GroupParent(Group: TSettingsGroup): TSettingsGroup;

{ Changes the setting Name of the group at Path below Root (both found without regard to
  case): one more for numbers, an "x" more for texts. }
procedure ChangeSetting(Root: TSettingsGroup; const Path, Name: string);

implementation

uses
  SysUtils, TypInfo;

function GroupName(Group: TSettingsGroup): string;
begin
  Result := Group.fName;
end;

function GroupParent(Group: TSettingsGroup): TSettingsGroup;
begin
  Result := Group.fParent;
end;

function FindGroup(Group: TSettingsGroup; const Path: string): TSettingsGroup;
var
  I: Integer;
begin
  Result := nil;
  if SameText(Group.GroupPath, Path) then
    Exit(Group);
  for I := 0 to Group.GroupCount - 1 do
  begin
    Result := FindGroup(Group.Group(I), Path);
    if Result <> nil then
      Exit;
  end;
end;

procedure ChangeSetting(Root: TSettingsGroup; const Path, Name: string);
var
  Group: TSettingsGroup;
  Info: PPropInfo;
begin
  Group := FindGroup(Root, Path);
  Info := GetPropInfo(Group, Name);
  case Info^.PropType^.Kind of
    tkInteger, tkEnumeration:
      SetOrdProp(Group, Info, GetOrdProp(Group, Info) + 1);
    tkInt64:
      SetInt64Prop(Group, Info, GetInt64Prop(Group, Info) + 1);
  else
    SetStrProp(Group, Info, GetStrProp(Group, Info) + 'x');
  end;
end;

constructor TSettingsGroup.Create(const AName: string; const AParent: TSettingsGroup);
begin
  fName := AName;
  fParent := AParent;
  if AParent <> nil then
  begin
    SetLength(AParent.fGroups, Length(AParent.fGroups) + 1);
    AParent.fGroups[High(AParent.fGroups)] := Self;
  end;
end;

{ The root frees the whole tree, so that a test program leaks nothing. }
destructor TSettingsGroup.Destroy;
var
  I: Integer;
begin
  for I := 0 to High(fGroups) do
    fGroups[I].Free;
  inherited;
end;

function TSettingsGroup.GroupPath: string;
begin
  if fParent = nil then
    Result := ''
  else if fParent.fParent = nil then
    Result := fName
  else
    Result := fParent.GroupPath + '\' + fName;
end;

function TSettingsGroup.GroupCount: Integer;
begin
  Result := Length(fGroups);
end;

function TSettingsGroup.Group(I: Integer): TSettingsGroup;
begin
  Result := fGroups[I];
end;

function TSettingsGroup.Describe(const Indent: string): string;
var
  I: Integer;
begin
  Result := Indent + '[' + fName + ']' + LineEnding;
  for I := 0 to High(fGroups) do
    Result := Result + fGroups[I].Describe(Indent + '  ');
end;

end.
