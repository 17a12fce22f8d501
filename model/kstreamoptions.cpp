/*
 * Defines the class identities of both options classes, which readers and writers check with IsA.
 */
#include "model/kstreamoptions.h"

KCLASS_IMPLEMENT(KStreamOptions, KFbxObject)
KCLASS_IMPLEMENT(KStreamOptionsBase, KStreamOptions)
