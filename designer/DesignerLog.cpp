/*
 * Defines the category named "kv.designer" that the designer's warnings are written under.
 */
#include "DesignerLog.h"

Q_LOGGING_CATEGORY(kvDesigner, "kv.designer")
