{ The test suite's Pascal version of the runtime's registry storage, on a registry branch that the test
  exports into the file registry.txt of the current folder before the program runs and
  imports back afterwards. Each line of the file is a key ("K" and its path below the root
  key, the root key's name first) or a value of the key above it ("V", its name, its type
  as the registry's number, its data); names, paths and data are written as hex bytes.
  The layout of the runtime: the group's key is the storage's path, the top group's name
  and the group path; integers are 32-bit numbers, strings string values (read also from
  expandable ones), floats and Int64 binary values of 8 bytes. A save changes the value of
  every published property in place (making missing keys and values at the end of their
  key) and keeps everything else; a text keeps an expandable string's type, as the
  runtime's writes keep it. }
unit NwSettingsReg;

interface

uses
  NwSettings, Windows;

type
  TRegEntry = record
    IsKey: Boolean;
    Name: RawByteString; { the key's path, or the value's name }
    Kind: Integer;
    Data: RawByteString;
  end;

  TRegSettingsStorage = class(TInterfacedObject, ISettingsStorage)
  private
    fRootKey: HKEY;
    fPath: string;
    fEntries: array of TRegEntry;
    procedure ReadFile;
    procedure WriteFile;
    function KeyOf(Group: TSettingsGroup): RawByteString;
    function FindKey(const Key: RawByteString; Make: Boolean): Integer;
    function FindValue(Key: Integer; const Name: RawByteString; Make: Boolean): Integer;
    procedure LoadGroup(Group: TSettingsGroup);
    procedure SaveGroup(Group: TSettingsGroup);
  public
    constructor Create(ARootKey: HKEY; const APath: string);
    procedure LoadAll(Group: TSettingsGroup);
    procedure SaveAll(Group: TSettingsGroup);
  end;

implementation

uses
  Classes, SysUtils, TypInfo;

const
  FileName = 'registry.txt';
  REG_SZ = 1;
  REG_EXPAND_SZ = 2;
  REG_BINARY = 3;
  REG_DWORD = 4;

function Hex(const Bytes: RawByteString): RawByteString;
var
  I: Integer;
begin
  Result := '';
  for I := 1 to Length(Bytes) do
    Result := Result + RawByteString(IntToHex(Ord(Bytes[I]), 2));
  if Result = '' then
    Result := '-';
end;

function Unhex(const Text: RawByteString): RawByteString;
var
  I: Integer;
begin
  Result := '';
  if Text = '-' then
    Exit;
  SetLength(Result, Length(Text) div 2);
  for I := 1 to Length(Result) do
    Result[I] := AnsiChar(StrToInt('$' + Copy(Text, 2 * I - 1, 2)));
end;

function RootKeyName(Key: HKEY): RawByteString;
begin
  case Key of
    HKEY_CLASSES_ROOT: Result := 'HKEY_CLASSES_ROOT';
    HKEY_CURRENT_USER: Result := 'HKEY_CURRENT_USER';
    HKEY_LOCAL_MACHINE: Result := 'HKEY_LOCAL_MACHINE';
    HKEY_USERS: Result := 'HKEY_USERS';
    HKEY_PERFORMANCE_DATA: Result := 'HKEY_PERFORMANCE_DATA';
    HKEY_CURRENT_CONFIG: Result := 'HKEY_CURRENT_CONFIG';
  else
    Result := 'HKEY_DYN_DATA';
  end;
end;

constructor TRegSettingsStorage.Create(ARootKey: HKEY; const APath: string);
begin
  fRootKey := ARootKey;
  fPath := APath;
end;

procedure TRegSettingsStorage.ReadFile;
var
  Lines, Fields: TStringList;
  I: Integer;
begin
  SetLength(fEntries, 0);
  Lines := TStringList.Create;
  Fields := TStringList.Create;
  try
    Fields.Delimiter := ' ';
    Fields.StrictDelimiter := True;
    if FileExists(FileName) then
      Lines.LoadFromFile(FileName);
    SetLength(fEntries, Lines.Count);
    for I := 0 to Lines.Count - 1 do
    begin
      Fields.DelimitedText := Lines[I];
      fEntries[I].IsKey := Fields[0] = 'K';
      fEntries[I].Name := Unhex(Fields[1]);
      if not fEntries[I].IsKey then
      begin
        fEntries[I].Kind := StrToInt(Fields[2]);
        fEntries[I].Data := Unhex(Fields[3]);
      end;
    end;
  finally
    Fields.Free;
    Lines.Free;
  end;
end;

procedure TRegSettingsStorage.WriteFile;
var
  Lines: TStringList;
  I: Integer;
begin
  Lines := TStringList.Create;
  try
    for I := 0 to High(fEntries) do
      if fEntries[I].IsKey then
        Lines.Add('K ' + Hex(fEntries[I].Name))
      else
        Lines.Add('V ' + Hex(fEntries[I].Name) + ' ' + IntToStr(fEntries[I].Kind) + ' ' +
          Hex(fEntries[I].Data));
    Lines.SaveToFile(FileName);
  finally
    Lines.Free;
  end;
end;

function TRegSettingsStorage.KeyOf(Group: TSettingsGroup): RawByteString;
var
  Top: TSettingsGroup;
begin
  Top := Group;
  while GroupParent(Top) <> nil do
    Top := GroupParent(Top);
  Result := RawByteString(fPath);
  if Copy(Result, 1, 1) <> '\' then
    Result := '\' + Result;
  if Copy(Result, Length(Result), 1) <> '\' then
    Result := Result + '\';
  Result := RootKeyName(fRootKey) + Result + RawByteString(GroupName(Top));
  if Group.GroupPath <> '' then
    Result := Result + '\' + RawByteString(Group.GroupPath);
end;

function TRegSettingsStorage.FindKey(const Key: RawByteString; Make: Boolean): Integer;
begin
  for Result := 0 to High(fEntries) do
    if fEntries[Result].IsKey and SameText(fEntries[Result].Name, Key) then
      Exit;
  Result := -1;
  if not Make then
    Exit;
  Result := Length(fEntries);
  SetLength(fEntries, Result + 1);
  fEntries[Result].IsKey := True;
  fEntries[Result].Name := Key;
end;

function TRegSettingsStorage.FindValue(Key: Integer; const Name: RawByteString; Make: Boolean): Integer;
var
  I: Integer;
begin
  Result := Key + 1;
  while (Result <= High(fEntries)) and not fEntries[Result].IsKey do
  begin
    if SameText(fEntries[Result].Name, Name) then
      Exit;
    Inc(Result);
  end;
  if not Make then
    Exit(-1);
  SetLength(fEntries, Length(fEntries) + 1);
  for I := High(fEntries) downto Result + 1 do
    fEntries[I] := fEntries[I - 1];
  fEntries[Result].IsKey := False;
  fEntries[Result].Name := Name;
end;

function LittleEndian(Value: Int64; Size: Integer): RawByteString;
begin
  SetLength(Result, Size);
  Move(Value, Result[1], Size);
end;

procedure TRegSettingsStorage.LoadGroup(Group: TSettingsGroup);
var
  Props: PPropList;
  Count, I, Key, V: Integer;
  Entry: TRegEntry;
  Int32: LongInt;
  Int64Value: Int64;
  Float: Double;
begin
  Key := FindKey(KeyOf(Group), False);
  if Key < 0 then
    Exit;
  Count := GetPropList(Group, Props);
  try
    for I := 0 to Count - 1 do
    begin
      V := FindValue(Key, RawByteString(Props^[I]^.Name), False);
      if V < 0 then
        Continue;
      Entry := fEntries[V];
      case Props^[I]^.PropType^.Kind of
        tkInteger, tkEnumeration, tkChar:
          if (Entry.Kind = REG_DWORD) and (Length(Entry.Data) = 4) then
          begin
            Move(Entry.Data[1], Int32, 4);
            SetOrdProp(Group, Props^[I], Int32);
          end;
        tkInt64:
          if (Entry.Kind = REG_BINARY) and (Length(Entry.Data) = 8) then
          begin
            Move(Entry.Data[1], Int64Value, 8);
            SetInt64Prop(Group, Props^[I], Int64Value);
          end;
        tkFloat:
          if (Entry.Kind = REG_BINARY) and (Length(Entry.Data) = 8) then
          begin
            Move(Entry.Data[1], Float, 8);
            SetFloatProp(Group, Props^[I], Float);
          end;
        tkWString, tkUString:
          if Entry.Kind in [REG_SZ, REG_EXPAND_SZ] then
            SetWideStrProp(Group, Props^[I], UTF8Decode(Entry.Data));
      else
        if Entry.Kind in [REG_SZ, REG_EXPAND_SZ] then
          SetStrProp(Group, Props^[I], Entry.Data);
      end;
    end;
  finally
    FreeMem(Props);
  end;
  for I := 0 to Group.GroupCount - 1 do
    LoadGroup(Group.Group(I));
end;

procedure TRegSettingsStorage.SaveGroup(Group: TSettingsGroup);
var
  Props: PPropList;
  Count, I, V: Integer;
  Float: Double;
begin
  Count := GetPropList(Group, Props);
  try
    for I := 0 to Count - 1 do
    begin
      V := FindValue(FindKey(KeyOf(Group), True), RawByteString(Props^[I]^.Name), True);
      case Props^[I]^.PropType^.Kind of
        tkInteger, tkEnumeration, tkChar:
          begin
            fEntries[V].Kind := REG_DWORD;
            fEntries[V].Data := LittleEndian(GetOrdProp(Group, Props^[I]), 4);
          end;
        tkInt64:
          begin
            fEntries[V].Kind := REG_BINARY;
            fEntries[V].Data := LittleEndian(GetInt64Prop(Group, Props^[I]), 8);
          end;
        tkFloat:
          begin
            Float := GetFloatProp(Group, Props^[I]);
            fEntries[V].Kind := REG_BINARY;
            SetLength(fEntries[V].Data, 8);
            Move(Float, fEntries[V].Data[1], 8);
          end;
        tkWString, tkUString:
          begin
            if fEntries[V].Kind <> REG_EXPAND_SZ then
              fEntries[V].Kind := REG_SZ;
            fEntries[V].Data := UTF8Encode(GetWideStrProp(Group, Props^[I]));
          end;
      else
        begin
          if fEntries[V].Kind <> REG_EXPAND_SZ then
            fEntries[V].Kind := REG_SZ;
          fEntries[V].Data := GetStrProp(Group, Props^[I]);
        end;
      end;
    end;
  finally
    FreeMem(Props);
  end;
  FindKey(KeyOf(Group), True);
  for I := 0 to Group.GroupCount - 1 do
    SaveGroup(Group.Group(I));
end;

procedure TRegSettingsStorage.LoadAll(Group: TSettingsGroup);
begin
  ReadFile;
  LoadGroup(Group);
end;

procedure TRegSettingsStorage.SaveAll(Group: TSettingsGroup);
begin
  ReadFile;
  SaveGroup(Group);
  WriteFile;
end;

end.
