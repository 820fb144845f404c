{ Test stand-in for the runtime's XML storage, for compiling generated units: it loads and
  saves nothing. }
unit NwSettingsMyXML;

interface

uses
  NwSettings, MyXML;

type
  TXMLSettingsStorage = class(TInterfacedObject, ISettingsStorage)
  public
    constructor Create(const ADocument: IMyXMLDocument; const AFileName: string);
    procedure LoadAll(Group: TSettingsGroup);
    procedure SaveAll(Group: TSettingsGroup);
  end;

implementation

constructor TXMLSettingsStorage.Create(const ADocument: IMyXMLDocument; const AFileName: string);
begin
end;

procedure TXMLSettingsStorage.LoadAll(Group: TSettingsGroup);
begin
end;

procedure TXMLSettingsStorage.SaveAll(Group: TSettingsGroup);
begin
end;

end.
