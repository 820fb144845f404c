{ The test suite's Pascal version of the runtime's XML storage: the layout of the runtime (the root
  element is the top group whatever its name, a sub-group is the last child element of
  its name, a setting an attribute of its group's element), and its text form: one line,
  the declaration first, a blank before every ">" and "/>", the five special characters
  and those below code 32 written as references. A save parses the document (read from
  the file first, when there is one), sets the attributes of every published property,
  making missing elements and attributes at the end, and writes it whole again; on text in
  that form a save without change gives the text as it was. }
unit NwSettingsMyXML;

interface

uses
  NwSettings, MyXML;

type
  { What a test reads a storage's document through. }
  IXMLDocumentSource = interface
    ['{0E5C7A21-93B4-4F6D-A8E2-3B9C1D5F7A60}']
    function Document: IMyXMLDocument;
  end;

  TXMLSettingsStorage = class(TInterfacedObject, ISettingsStorage, IXMLDocumentSource)
  private
    fDocument: IMyXMLDocument;
    fFileName: string;
    procedure ReadFile;
  public
    constructor Create(const ADocument: IMyXMLDocument; const AFileName: string);
    function Document: IMyXMLDocument;
    procedure LoadAll(Group: TSettingsGroup);
    procedure SaveAll(Group: TSettingsGroup);
  end;

{ Saves Group into Storage (an XML storage), then writes the text of its document's root
  element to FileName: how a test sees what a storage without a file holds. }
procedure SaveElementText(const Storage: ISettingsStorage; Group: TSettingsGroup;
  const FileName: string);

implementation

uses
  Classes, SysUtils, TypInfo;

const
  DefaultDeclaration = '<?xml version="1.0" standalone="no" ?>';

type
  TXMLElement = class
  public
    Name: RawByteString;
    AttrNames, AttrValues: array of RawByteString;
    Children: array of TXMLElement;
    constructor Create(const AName: RawByteString);
    destructor Destroy; override;
    function AttrIndex(const AName: RawByteString): Integer;
    procedure SetAttr(const AName, AValue: RawByteString);
    { The last child element named AName, made at the end when missing and Make is set. }
    function Child(const AName: RawByteString; Make: Boolean): TXMLElement;
    function Text: RawByteString;
  end;

  { A document's text parsed: what stands before the root element, and the root. }
  TXMLParser = class
  private
    fText: RawByteString;
    fPos: Integer;
    procedure SkipBlanks;
    function ReadName: RawByteString;
    function ReadElement: TXMLElement;
  public
    Declaration: RawByteString;
    function Parse(const AText: RawByteString): TXMLElement;
  end;

var
  { Numbers are written with "." whatever the locale. }
  Dot: TFormatSettings;

function ReadBytes(const FileName: string): RawByteString;
var
  Stream: TFileStream;
begin
  Result := '';
  if not FileExists(FileName) then
    Exit;
  Stream := TFileStream.Create(FileName, fmOpenRead);
  try
    SetLength(Result, Stream.Size);
    if Length(Result) > 0 then
      Stream.ReadBuffer(Result[1], Length(Result));
  finally
    Stream.Free;
  end;
end;

procedure WriteBytes(const FileName: string; const Bytes: RawByteString);
var
  Stream: TFileStream;
begin
  Stream := TFileStream.Create(FileName, fmCreate);
  try
    if Length(Bytes) > 0 then
      Stream.WriteBuffer(Bytes[1], Length(Bytes));
  finally
    Stream.Free;
  end;
end;

function Utf8OfCode(Code: Cardinal): RawByteString;
begin
  if Code < $80 then
    Result := AnsiChar(Code)
  else if Code < $800 then
    Result := AnsiChar($C0 or (Code shr 6)) + AnsiChar($80 or (Code and $3F))
  else if Code < $10000 then
    Result := AnsiChar($E0 or (Code shr 12)) + AnsiChar($80 or ((Code shr 6) and $3F)) +
      AnsiChar($80 or (Code and $3F))
  else
    Result := AnsiChar($F0 or (Code shr 18)) + AnsiChar($80 or ((Code shr 12) and $3F)) +
      AnsiChar($80 or ((Code shr 6) and $3F)) + AnsiChar($80 or (Code and $3F));
end;

function Decoded(const Raw: RawByteString): RawByteString;
var
  I, Semi: Integer;
  Ref: RawByteString;
begin
  Result := '';
  I := 1;
  while I <= Length(Raw) do
  begin
    Semi := 0;
    if Raw[I] = '&' then
      Semi := Pos(';', Copy(Raw, I, 12));
    if Semi = 0 then
    begin
      Result := Result + Raw[I];
      Inc(I);
      Continue;
    end;
    Ref := Copy(Raw, I + 1, Semi - 2);
    if Ref = 'amp' then Result := Result + '&'
    else if Ref = 'lt' then Result := Result + '<'
    else if Ref = 'gt' then Result := Result + '>'
    else if Ref = 'quot' then Result := Result + '"'
    else if Ref = 'apos' then Result := Result + ''''
    else if (Copy(Ref, 1, 2) = '#x') or (Copy(Ref, 1, 2) = '#X') then
      Result := Result + Utf8OfCode(StrToInt('$' + Copy(Ref, 3, MaxInt)))
    else if Copy(Ref, 1, 1) = '#' then
      Result := Result + Utf8OfCode(StrToInt(Copy(Ref, 2, MaxInt)))
    else
      Result := Result + '&' + Ref + ';';
    Inc(I, Semi);
  end;
end;

function Encoded(const Value: RawByteString): RawByteString;
var
  I: Integer;
begin
  Result := '';
  for I := 1 to Length(Value) do
    case Value[I] of
      '&': Result := Result + '&amp;';
      '<': Result := Result + '&lt;';
      '>': Result := Result + '&gt;';
      '"': Result := Result + '&quot;';
      '''': Result := Result + '&apos;';
      #0..#31: Result := Result + '&#' + RawByteString(IntToStr(Ord(Value[I]))) + ';';
    else
      Result := Result + Value[I];
    end;
end;

constructor TXMLElement.Create(const AName: RawByteString);
begin
  Name := AName;
end;

destructor TXMLElement.Destroy;
var
  I: Integer;
begin
  for I := 0 to High(Children) do
    Children[I].Free;
  inherited;
end;

function TXMLElement.AttrIndex(const AName: RawByteString): Integer;
begin
  for Result := 0 to High(AttrNames) do
    if AttrNames[Result] = AName then
      Exit;
  Result := -1;
end;

procedure TXMLElement.SetAttr(const AName, AValue: RawByteString);
var
  I: Integer;
begin
  I := AttrIndex(AName);
  if I < 0 then
  begin
    I := Length(AttrNames);
    SetLength(AttrNames, I + 1);
    SetLength(AttrValues, I + 1);
    AttrNames[I] := AName;
  end;
  AttrValues[I] := AValue;
end;

function TXMLElement.Child(const AName: RawByteString; Make: Boolean): TXMLElement;
var
  I: Integer;
begin
  for I := High(Children) downto 0 do
    if Children[I].Name = AName then
      Exit(Children[I]);
  Result := nil;
  if Make then
  begin
    Result := TXMLElement.Create(AName);
    SetLength(Children, Length(Children) + 1);
    Children[High(Children)] := Result;
  end;
end;

function TXMLElement.Text: RawByteString;
var
  I: Integer;
begin
  Result := '<' + Name;
  for I := 0 to High(AttrNames) do
    Result := Result + ' ' + AttrNames[I] + '="' + Encoded(AttrValues[I]) + '"';
  if Length(Children) = 0 then
    Exit(Result + ' />');
  Result := Result + ' >';
  for I := 0 to High(Children) do
    Result := Result + Children[I].Text;
  Result := Result + '</' + Name + '>';
end;

procedure TXMLParser.SkipBlanks;
begin
  while (fPos <= Length(fText)) and (fText[fPos] in [' ', #9, #10, #13]) do
    Inc(fPos);
end;

function TXMLParser.ReadName: RawByteString;
var
  Start: Integer;
begin
  Start := fPos;
  while (fPos <= Length(fText)) and not (fText[fPos] in [' ', #9, #10, #13, '=', '/', '>']) do
    Inc(fPos);
  Result := Copy(fText, Start, fPos - Start);
end;

function TXMLParser.ReadElement: TXMLElement;
var
  AttrName: RawByteString;
  Quote: AnsiChar;
  Start: Integer;
begin
  Inc(fPos); // '<'
  Result := TXMLElement.Create(ReadName);
  repeat
    SkipBlanks;
    if fPos > Length(fText) then
      raise Exception.Create('XML text ends inside an element');
    if fText[fPos] = '/' then
    begin
      Inc(fPos, 2);
      Exit;
    end;
    if fText[fPos] = '>' then
      Break;
    AttrName := ReadName;
    SkipBlanks;
    Inc(fPos); // '='
    SkipBlanks;
    Quote := fText[fPos];
    Inc(fPos);
    Start := fPos;
    while fText[fPos] <> Quote do
      Inc(fPos);
    Result.SetAttr(AttrName, Decoded(Copy(fText, Start, fPos - Start)));
    Inc(fPos);
  until False;
  Inc(fPos); // '>'
  repeat
    SkipBlanks;
    if Copy(fText, fPos, 2) = '</' then
    begin
      while fText[fPos] <> '>' do
        Inc(fPos);
      Inc(fPos);
      Exit;
    end;
    SetLength(Result.Children, Length(Result.Children) + 1);
    Result.Children[High(Result.Children)] := ReadElement;
  until False;
end;

function TXMLParser.Parse(const AText: RawByteString): TXMLElement;
var
  Close: Integer;
begin
  fText := AText;
  fPos := 1;
  Declaration := DefaultDeclaration;
  Result := nil;
  SkipBlanks;
  if Copy(fText, fPos, 2) = '<?' then
  begin
    Close := Pos('?>', fText);
    Declaration := Copy(fText, fPos, Close + 2 - fPos);
    fPos := Close + 2;
    SkipBlanks;
  end;
  if fPos <= Length(fText) then
    Result := ReadElement;
end;

procedure LoadGroup(Group: TSettingsGroup; Element: TXMLElement);
var
  Props: PPropList;
  Count, I, A: Integer;
  Value: RawByteString;
  Sub: TXMLElement;
begin
  Count := GetPropList(Group, Props);
  try
    for I := 0 to Count - 1 do
    begin
      A := Element.AttrIndex(RawByteString(Props^[I]^.Name));
      if A < 0 then
        Continue;
      Value := Element.AttrValues[A];
      case Props^[I]^.PropType^.Kind of
        tkInteger, tkEnumeration:
          SetOrdProp(Group, Props^[I], StrToInt(Value));
        tkInt64:
          SetInt64Prop(Group, Props^[I], StrToInt64(Value));
        tkFloat:
          SetFloatProp(Group, Props^[I], StrToFloat(Value, Dot));
        tkWString, tkUString:
          SetWideStrProp(Group, Props^[I], UTF8Decode(Value));
      else
        SetStrProp(Group, Props^[I], Value);
      end;
    end;
  finally
    FreeMem(Props);
  end;
  for I := 0 to Group.GroupCount - 1 do
  begin
    Sub := Element.Child(RawByteString(GroupName(Group.Group(I))), False);
    if Sub <> nil then
      LoadGroup(Group.Group(I), Sub);
  end;
end;

procedure SaveGroup(Group: TSettingsGroup; Element: TXMLElement);
var
  Props: PPropList;
  Count, I: Integer;
  Value: RawByteString;
begin
  Count := GetPropList(Group, Props);
  try
    for I := 0 to Count - 1 do
    begin
      case Props^[I]^.PropType^.Kind of
        tkInteger, tkEnumeration:
          Value := RawByteString(IntToStr(GetOrdProp(Group, Props^[I])));
        tkInt64:
          Value := RawByteString(IntToStr(GetInt64Prop(Group, Props^[I])));
        tkFloat:
          Value := RawByteString(FloatToStr(GetFloatProp(Group, Props^[I]), Dot));
        tkWString, tkUString:
          Value := UTF8Encode(GetWideStrProp(Group, Props^[I]));
      else
        Value := GetStrProp(Group, Props^[I]);
      end;
      Element.SetAttr(RawByteString(Props^[I]^.Name), Value);
    end;
  finally
    FreeMem(Props);
  end;
  for I := 0 to Group.GroupCount - 1 do
    SaveGroup(Group.Group(I), Element.Child(RawByteString(GroupName(Group.Group(I))), True));
end;

constructor TXMLSettingsStorage.Create(const ADocument: IMyXMLDocument; const AFileName: string);
begin
  fDocument := ADocument;
  fFileName := AFileName;
end;

function TXMLSettingsStorage.Document: IMyXMLDocument;
begin
  Result := fDocument;
end;

procedure TXMLSettingsStorage.ReadFile;
begin
  if fFileName <> '' then
    fDocument.Text := ReadBytes(fFileName);
end;

procedure TXMLSettingsStorage.LoadAll(Group: TSettingsGroup);
var
  Parser: TXMLParser;
  Root: TXMLElement;
begin
  ReadFile;
  Parser := TXMLParser.Create;
  Root := Parser.Parse(fDocument.Text);
  try
    if Root <> nil then
      LoadGroup(Group, Root);
  finally
    Root.Free;
    Parser.Free;
  end;
end;

procedure TXMLSettingsStorage.SaveAll(Group: TSettingsGroup);
var
  Parser: TXMLParser;
  Root: TXMLElement;
begin
  ReadFile;
  Parser := TXMLParser.Create;
  Root := Parser.Parse(fDocument.Text);
  try
    if Root = nil then
      Root := TXMLElement.Create(RawByteString(GroupName(Group)));
    SaveGroup(Group, Root);
    fDocument.Text := Parser.Declaration + Root.Text;
  finally
    Root.Free;
    Parser.Free;
  end;
  if fFileName <> '' then
    WriteBytes(fFileName, fDocument.Text);
end;

procedure SaveElementText(const Storage: ISettingsStorage; Group: TSettingsGroup;
  const FileName: string);
var
  Parser: TXMLParser;
  Root: TXMLElement;
begin
  Storage.SaveAll(Group);
  Parser := TXMLParser.Create;
  Root := Parser.Parse((Storage as IXMLDocumentSource).Document.Text);
  try
    WriteBytes(FileName, Root.Text);
  finally
    Root.Free;
    Parser.Free;
  end;
end;

initialization
  Dot := DefaultFormatSettings;
  Dot.DecimalSeparator := '.';

end.
