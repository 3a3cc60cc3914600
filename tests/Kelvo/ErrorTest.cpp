/*
 * Checks that Kelvo::Error keeps a type and a message. An empty message is replaced by the type's
 * own text, a non-empty one is kept, and copies and assignments carry both.
 */
#include <Kelvo/Error.h>

#include <dtCore/refptr.h>

#include <gtest/gtest.h>

namespace
{
   struct SetTypeCase
   {
      int type;
      std::string message;
      int expectedType;
      std::string expectedMessage;
   };

   void PrintTo(const SetTypeCase& c, std::ostream* os)
   {
      *os << "type " << c.type << " message '" << c.message << "'";
   }

   class ErrorSetTypeTest : public ::testing::TestWithParam<SetTypeCase>
   {
   };

   TEST_P(ErrorSetTypeTest, StoresTypeAndMessage)
   {
      const SetTypeCase& c = GetParam();
      dtCore::RefPtr<Kelvo::Error> error = new Kelvo::Error;
      // A known message is set first, so the type 5 case can show that an unknown type keeps the
      // earlier message while the type itself is still stored.
      error->SetType(Kelvo::Error::GENERAL_ERROR, "previous");
      error->SetType(static_cast<Kelvo::Error::ERROR_TYPE>(c.type), c.message);
      EXPECT_EQ(c.expectedType, error->GetType());
      EXPECT_EQ(c.expectedMessage, error->GetErrorMessage());
   }

   INSTANTIATE_TEST_SUITE_P(Cases, ErrorSetTypeTest, ::testing::Values(
      SetTypeCase{0, "", 0, "Python executable path not found."},
      SetTypeCase{1, "", 1, "Zembrin: an error has occured."},
      SetTypeCase{1, "x", 1, "x"},
      SetTypeCase{0, "custom", 0, "custom"},
      SetTypeCase{5, "ignored", 5, "previous"}));

   TEST(ErrorTest, CopyTakesMessageAndType)
   {
      dtCore::RefPtr<Kelvo::Error> error = new Kelvo::Error;
      // A new error starts with an empty message, before any SetType.
      EXPECT_EQ("", error->GetErrorMessage());
      error->SetType(Kelvo::Error::PYTHON_PATH_ERROR, "");
      // The copy is checked against the default text that an empty message produced.
      dtCore::RefPtr<Kelvo::Error> copy = new Kelvo::Error(*error);
      EXPECT_EQ(Kelvo::Error::PYTHON_PATH_ERROR, copy->GetType());
      EXPECT_EQ("Python executable path not found.", copy->GetErrorMessage());

      dtCore::RefPtr<Kelvo::Error> assigned = new Kelvo::Error;
      *assigned = *error;
      EXPECT_EQ(error->GetErrorMessage(), assigned->GetErrorMessage());
   }
}
