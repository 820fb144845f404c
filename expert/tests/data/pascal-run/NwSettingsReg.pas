{ Test stand-in for the runtime's registry storage, for compiling generated units: it
  loads and saves nothing. }
unit NwSettingsReg;

interface

uses
  NwSettings, Windows;

type
  TRegSettingsStorage = class(TInterfacedObject, ISettingsStorage)
  public
    constructor Create(ARootKey: HKEY; const APath: string);
    procedure LoadAll(Group: TSettingsGroup);
    procedure SaveAll(Group: TSettingsGroup);
  end;

implementation

constructor TRegSettingsStorage.Create(ARootKey: HKEY; const APath: string);
begin
end;

procedure TRegSettingsStorage.LoadAll(Group: TSettingsGroup);
begin
end;

procedure TRegSettingsStorage.SaveAll(Group: TSettingsGroup);
begin
end;

end.
