{ The test suite's Pascal version of the runtime's settings unit: just enough of TSettingsGroup and
  ISettingsStorage for a generated settings unit to compile, and a Describe that lists the
  group tree the unit creates. }
unit NwSettings;

{$M+}

interface

type
  TSettingsGroup = class
  private
    fName: string;
    fGroups: array of TSettingsGroup;
  public
    constructor Create(const AName: string; const AParent: TSettingsGroup = nil);
    function Describe(const Indent: string): string;
  end;

  ISettingsStorage = interface
    procedure LoadAll(Group: TSettingsGroup);
    procedure SaveAll(Group: TSettingsGroup);
  end;

implementation

constructor TSettingsGroup.Create(const AName: string; const AParent: TSettingsGroup);
begin
  fName := AName;
  if AParent <> nil then
  begin
    SetLength(AParent.fGroups, Length(AParent.fGroups) + 1);
    AParent.fGroups[High(AParent.fGroups)] := Self;
  end;
end;

{ One line per group, "[" + its name + "]", sub-groups indented below it. }
function TSettingsGroup.Describe(const Indent: string): string;
var
  I: Integer;
begin
  Result := Indent + '[' + fName + ']' + LineEnding;
  for I := 0 to High(fGroups) do
    Result := Result + fGroups[I].Describe(Indent + '  ');
end;

end.
