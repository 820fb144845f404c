{ The test suite's Pascal version of the runtime's INI storage: reports what it is asked to do. LoadAll
  prints the tree; SaveAll writes it to the file SaveAll.txt, since standard output may be
  closed already when a unit's finalization section runs. }
unit NwSettingsIni;

interface

uses
  NwSettings;

type
  TIniSettingsStorage = class(TInterfacedObject, ISettingsStorage)
  private
    fFileName: string;
  public
    constructor Create(const AFileName: string);
    procedure LoadAll(Group: TSettingsGroup);
    procedure SaveAll(Group: TSettingsGroup);
  end;

implementation

constructor TIniSettingsStorage.Create(const AFileName: string);
begin
  fFileName := AFileName;
end;

procedure TIniSettingsStorage.LoadAll(Group: TSettingsGroup);
begin
  Write('LoadAll <', fFileName, '>', LineEnding, Group.Describe(''));
end;

procedure TIniSettingsStorage.SaveAll(Group: TSettingsGroup);
var
  Saved: TextFile;
begin
  AssignFile(Saved, 'SaveAll.txt');
  Rewrite(Saved);
  Write(Saved, Group.Describe(''));
  CloseFile(Saved);
end;

end.
