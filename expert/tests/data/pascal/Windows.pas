{ The test suite's Pascal version of the platform unit that declares the predefined registry keys. }
unit Windows;

interface

type
  HKEY = NativeUInt;

const
  HKEY_CLASSES_ROOT = HKEY($80000000);
  HKEY_CURRENT_USER = HKEY($80000001);
  HKEY_LOCAL_MACHINE = HKEY($80000002);
  HKEY_USERS = HKEY($80000003);
  HKEY_PERFORMANCE_DATA = HKEY($80000004);
  HKEY_CURRENT_CONFIG = HKEY($80000005);
  HKEY_DYN_DATA = HKEY($80000006);

implementation

end.
