// The rules a submitted value keeps for the control it fills, checked before any operation sees it
// (the page's own checks can be skipped by anyone sending requests): numbers (sliders, sizes,
// number boxes, "Integer"/"Numeric" text boxes): a whole decimal, optional "-" and digits only,
// within "MINIMUM_VALUE" and "MAXIMUM_VALUE"; texts: at most "MAXIMUM_VALUE" and, when not empty,
// at least "MINIMUM_VALUE" characters; empty only where allowed; valid UTF-8 without control
// characters; "ASCII_ONLY", "HEX_ONLY"; a text box other than a file name printable ASCII (the
// controller keeps names as ASCII); on the page's own execution the pairs name at least one of its
// controls (a bare submission would leave every choice to the operation's defaults); a control left
// out keeps its setting or default. Choices among Values and drive selections are checked apart
// (SubmittedValues.cpp). A refusal is "STR_ERROR_VALUE_REFUSED|[<label>]|[<rule>]". Pure functions.
#pragma once

#include <cstdint>
#include <string>

#include "browser/src/ValueTypes.h"
#include "browser/src/operations/OperationDetails.h"

namespace KVTSAL {

// The control types drawn masked (passwords, keys typed twice).
bool IsMaskedControlType(const std::string& type);
// A control whose value is a secret: drawn masked, or named in the one list of secret names
// (KVTCOMMON::IsSecretName: a master key or a recovery answer in a text box too). A page handed
// back never carries what was typed into one.
bool IsSecretControl(const OperationControl& control);
// A whole decimal: an optional "-", then at least one digit and nothing else; false when it
// does not fit 64 bits.
bool ParseWholeNumber(const std::string& text, std::int64_t& value);

// The control types whose value is one of the control's Values (or, for check boxes, several
// joined by "|").
bool IsChoiceControlType(const std::string& type);

// pairs: the page's own (the pairs of its controls). The refusal line of the first pair that
// breaks its control's rules, else (ownExecution, when there is no pair at all but the page shows
// controls) of the page's first control; empty when none.
std::string RefuseByControlRules(const NameValueList& pairs, OperationDetails& page,
                                 bool ownExecution);

// The line of an operation's own refusal of one of its arguments (its result's argument status
// and ATTR_NAME_ARGUMENT_NAME): "STR_ERROR_ARGUMENT_REFUSED|[<label>]|[<rule>]", the label that of
// the page's control of that name (else the argument's own key), the rule its range when the
// control has one ("STR_RULE_RANGE|min|max"), else what the status says. page may be null.
std::string ArgumentRefusalLine(const OperationDetails* page, const std::string& argument,
                                const std::string& status);

}  // namespace KVTSAL
