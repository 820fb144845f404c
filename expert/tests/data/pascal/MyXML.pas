{ The test suite's Pascal version of the runtime's XML library: a document is the text it was given or
  last saved, which the test XML storage parses and rewrites. }
unit MyXML;

interface

type
  IMyXMLDocument = interface
    ['{6B1D3F0E-2A4C-4E8B-9C51-7D2E0F3A8B14}']
    function GetText: RawByteString;
    procedure SetText(const Value: RawByteString);
    property Text: RawByteString read GetText write SetText;
  end;

function NewXMLDocument: IMyXMLDocument;

implementation

type
  TMyXMLDocument = class(TInterfacedObject, IMyXMLDocument)
  private
    fText: RawByteString;
  public
    function GetText: RawByteString;
    procedure SetText(const Value: RawByteString);
  end;

function TMyXMLDocument.GetText: RawByteString;
begin
  Result := fText;
end;

procedure TMyXMLDocument.SetText(const Value: RawByteString);
begin
  fText := Value;
end;

function NewXMLDocument: IMyXMLDocument;
begin
  Result := TMyXMLDocument.Create;
end;

end.
