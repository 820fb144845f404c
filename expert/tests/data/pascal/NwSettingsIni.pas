{ The test suite's Pascal version of the runtime's INI storage: the layout of the runtime (section "\" for
  the root, the group path for every other group, one key per published property), keys
  and sections found without regard to ASCII case. A save writes each value in place and
  keeps every other line as it was, so a save without change leaves the file as it was.
  Compiled with REPORT_CALLS it also reports what it is asked to do: LoadAll prints the file
  name and the group tree, SaveAll writes the tree to the file SaveAll.txt, since standard
  output may be closed already when a unit's finalization section runs. }
unit NwSettingsIni;

interface

uses
  Classes, SysUtils, TypInfo, NwSettings;

type
  TIniSettingsStorage = class(TInterfacedObject, ISettingsStorage)
  private
    fFileName: string;
    fLines: TStringList;
    procedure ReadFile;
    function FindSection(const Section: string): Integer;
    function FindKey(Section: Integer; const Key: string): Integer;
    function ReadValue(const Section, Key: string; out Value: string): Boolean;
    procedure WriteValue(const Section, Key, Value: string);
    procedure LoadGroup(Group: TSettingsGroup);
    procedure SaveGroup(Group: TSettingsGroup);
  public
    constructor Create(const AFileName: string);
    destructor Destroy; override;
    procedure LoadAll(Group: TSettingsGroup);
    procedure SaveAll(Group: TSettingsGroup);
  end;

implementation

var
  { Numbers are written with "." whatever the locale. }
  Dot: TFormatSettings;

constructor TIniSettingsStorage.Create(const AFileName: string);
begin
  fFileName := AFileName;
  fLines := TStringList.Create;
end;

destructor TIniSettingsStorage.Destroy;
begin
  fLines.Free;
  inherited;
end;

procedure TIniSettingsStorage.ReadFile;
begin
  fLines.Clear;
  if FileExists(fFileName) then
    fLines.LoadFromFile(fFileName);
end;

function SectionName(const Group: TSettingsGroup): string;
begin
  Result := Group.GroupPath;
  if Result = '' then
    Result := '\';
end;

function TIniSettingsStorage.FindSection(const Section: string): Integer;
var
  I: Integer;
begin
  for I := 0 to fLines.Count - 1 do
    if SameText(Trim(fLines[I]), '[' + Section + ']') then
      Exit(I);
  Result := -1;
end;

function TIniSettingsStorage.FindKey(Section: Integer; const Key: string): Integer;
var
  I, Eq: Integer;
begin
  I := Section + 1;
  while (I < fLines.Count) and (Copy(Trim(fLines[I]), 1, 1) <> '[') do
  begin
    Eq := Pos('=', fLines[I]);
    if (Eq > 0) and SameText(Trim(Copy(fLines[I], 1, Eq - 1)), Key) then
      Exit(I);
    Inc(I);
  end;
  Result := -1;
end;

function TIniSettingsStorage.ReadValue(const Section, Key: string; out Value: string): Boolean;
var
  S, K: Integer;
begin
  Value := '';
  S := FindSection(Section);
  Result := S >= 0;
  if not Result then
    Exit;
  K := FindKey(S, Key);
  Result := K >= 0;
  if Result then
    Value := Copy(fLines[K], Pos('=', fLines[K]) + 1, MaxInt);
end;

procedure TIniSettingsStorage.WriteValue(const Section, Key, Value: string);
var
  S, K: Integer;
begin
  S := FindSection(Section);
  if S < 0 then
  begin
    fLines.Add('[' + Section + ']');
    S := fLines.Count - 1;
  end;
  K := FindKey(S, Key);
  if K >= 0 then
    fLines[K] := Copy(fLines[K], 1, Pos('=', fLines[K])) + Value
  else
    fLines.Insert(S + 1, Key + '=' + Value);
end;

procedure TIniSettingsStorage.LoadGroup(Group: TSettingsGroup);
var
  Props: PPropList;
  Count, I: Integer;
  Value: string;
begin
  Count := GetPropList(Group, Props);
  try
    for I := 0 to Count - 1 do
      if ReadValue(SectionName(Group), string(Props^[I]^.Name), Value) then
        case Props^[I]^.PropType^.Kind of
          tkInteger, tkEnumeration:
            SetOrdProp(Group, Props^[I], StrToInt(Value));
          tkInt64:
            SetInt64Prop(Group, Props^[I], StrToInt64(Value));
          tkFloat:
            SetFloatProp(Group, Props^[I], StrToFloat(Value, Dot));
          tkChar:
            if Value <> '' then
              SetOrdProp(Group, Props^[I], Ord(Value[1]));
          tkWString, tkUString:
            SetWideStrProp(Group, Props^[I], WideString(Value));
        else
          SetStrProp(Group, Props^[I], Value);
        end;
  finally
    FreeMem(Props);
  end;
  for I := 0 to Group.GroupCount - 1 do
    LoadGroup(Group.Group(I));
end;

procedure TIniSettingsStorage.SaveGroup(Group: TSettingsGroup);
var
  Props: PPropList;
  Count, I: Integer;
  Value: string;
begin
  Count := GetPropList(Group, Props);
  try
    for I := 0 to Count - 1 do
    begin
      case Props^[I]^.PropType^.Kind of
        tkInteger, tkEnumeration:
          Value := IntToStr(GetOrdProp(Group, Props^[I]));
        tkInt64:
          Value := IntToStr(GetInt64Prop(Group, Props^[I]));
        tkFloat:
          Value := FloatToStr(GetFloatProp(Group, Props^[I]), Dot);
        tkChar:
          Value := Chr(GetOrdProp(Group, Props^[I]));
        tkWString, tkUString:
          Value := string(GetWideStrProp(Group, Props^[I]));
      else
        Value := GetStrProp(Group, Props^[I]);
      end;
      WriteValue(SectionName(Group), string(Props^[I]^.Name), Value);
    end;
  finally
    FreeMem(Props);
  end;
  for I := 0 to Group.GroupCount - 1 do
    SaveGroup(Group.Group(I));
end;

procedure TIniSettingsStorage.LoadAll(Group: TSettingsGroup);
begin
{$IFDEF REPORT_CALLS}
  Write('LoadAll <', fFileName, '>', LineEnding, Group.Describe(''));
{$ENDIF}
  ReadFile;
  LoadGroup(Group);
end;

{$IFDEF REPORT_CALLS}
procedure ReportSave(Group: TSettingsGroup);
var
  Saved: TextFile;
begin
  AssignFile(Saved, 'SaveAll.txt');
  Rewrite(Saved);
  Write(Saved, Group.Describe(''));
  CloseFile(Saved);
end;
{$ENDIF}

procedure TIniSettingsStorage.SaveAll(Group: TSettingsGroup);
begin
{$IFDEF REPORT_CALLS}
  ReportSave(Group);
{$ENDIF}
  ReadFile;
  SaveGroup(Group);
  fLines.SaveToFile(fFileName);
end;

initialization
  Dot := DefaultFormatSettings;
  Dot.DecimalSeparator := '.';

end.
