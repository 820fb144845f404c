// Root objects and interfaces: class identity, GUIDs, interface queries and reference
// counting.
#include "nw/platform/System.h"

#include <gtest/gtest.h>

#include "nw/Contnrs.h"
#include "nw/MyXML.h"
#include "nw/platform/SysUtils.h"

using namespace nw;

namespace {

class TAnimal : public TObject {
  NW_CLASS(TAnimal, TObject)
};
class TDog : public TAnimal {
  NW_CLASS(TDog, TAnimal)
};

}  // namespace

TEST(ClassIdentity, NamesAndInheritance) {
  TDog dog;
  TAnimal animal;
  EXPECT_EQ(dog.ClassName(), "TDog");
  EXPECT_EQ(dog.ClassType(), TDog::ClassInfo());
  EXPECT_TRUE(dog.InheritsFrom(TAnimal::ClassInfo()));
  EXPECT_TRUE(dog.InheritsFrom(TObject::ClassInfo()));
  EXPECT_FALSE(animal.InheritsFrom(TDog::ClassInfo()));
  EXPECT_EQ(EConvertError("x").ClassName(), "EConvertError");
  EXPECT_TRUE(EConvertError("x").InheritsFrom(Exception::ClassInfo()));
}

// The program and the library each compile the inline class information, type information
// and vtables of the library's classes; objects and exceptions made inside the library must
// still be recognised by the program's copies.
TEST(ClassIdentity, ObjectsMadeInTheLibraryAreKnownToTheProgram) {
  IPtr<IMyXMLDocument> doc = NewXMLDocument();
  auto* object = dynamic_cast<TObject*>(doc.get());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->ClassType(), TMyXMLDocument::ClassInfo());
  EXPECT_TRUE(object->InheritsFrom(TInterfacedObject::ClassInfo()));
  EXPECT_NE(dynamic_cast<TMyXMLDocument*>(doc.get()), nullptr);
  EXPECT_EQ(typeid(*object), typeid(TMyXMLDocument));
  IPtr<IMyXMLDocument> queried;
  EXPECT_TRUE(Supports(static_cast<IInterface*>(doc.get()), queried));
  EXPECT_EQ(queried.get(), doc.get());

  try {
    (void)StrToInt("not a number");
    ADD_FAILURE() << "StrToInt accepted text";
  } catch (const Exception& e) {
    EXPECT_EQ(e.ClassType(), EConvertError::ClassInfo());
    EXPECT_TRUE(e.InheritsFrom(Exception::ClassInfo()));
    EXPECT_NE(dynamic_cast<const EConvertError*>(&e), nullptr);
  }
  EXPECT_THROW((void)StrToInt("x"), EConvertError);
}

TEST(Guid, ParsesAndPrints) {
  constexpr TGUID g = TGUID::FromString("{63B0EFFF-B322-40B7-B0E2-8CF092E1486F}");
  static_assert(g.D1 == 0x63B0EFFF && g.D2 == 0xB322 && g.D4[7] == 0x6F);
  EXPECT_EQ(g.ToString(), "{63B0EFFF-B322-40B7-B0E2-8CF092E1486F}");
  EXPECT_FALSE(g == IInterface::IID);
}

namespace {
class IGreeter : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{11111111-2222-3333-4444-555555555555}");
  virtual std::string Greet() = 0;
};
class IOther : public virtual IInterface {
 public:
  static constexpr TGUID IID = TGUID::FromString("{11111111-2222-3333-4444-666666666666}");
};
class TGreeter : public TInterfacedObject, public IGreeter {
  NW_CLASS(TGreeter, TInterfacedObject)
  NW_INTERFACES(TInterfacedObject, IGreeter)
  explicit TGreeter(bool* destroyed) : destroyed_(destroyed) {}
  ~TGreeter() override { *destroyed_ = true; }
  std::string Greet() override { return "hello"; }

 private:
  bool* destroyed_;
};
}  // namespace

TEST(Interfaces, QueryCountsAndDestroysAtLastRelease) {
  bool destroyed = false;
  {
    IPtr<IInterface> base = static_cast<IGreeter*>(new TGreeter(&destroyed));
    IPtr<IGreeter> greeter;
    ASSERT_TRUE(Supports(base, greeter));
    EXPECT_EQ(greeter->Greet(), "hello");
    IPtr<IOther> other;
    EXPECT_FALSE(Supports(base, other));
    EXPECT_FALSE(other);
    base.reset();
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);

  void* untouched = &destroyed;
  EXPECT_FALSE(Supports(nullptr, IGreeter::IID, &untouched));
  EXPECT_EQ(untouched, &destroyed);
}
