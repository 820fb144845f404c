{ Test stand-in for the runtime's XML library: only what a generated unit names. }
unit MyXML;

interface

type
  IMyXMLDocument = interface
  end;

function NewXMLDocument: IMyXMLDocument;

implementation

type
  TMyXMLDocument = class(TInterfacedObject, IMyXMLDocument)
  end;

function NewXMLDocument: IMyXMLDocument;
begin
  Result := TMyXMLDocument.Create;
end;

end.
