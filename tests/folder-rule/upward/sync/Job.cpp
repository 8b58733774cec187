// A job that reaches up into the processor: the folder rule must refuse it.
#include "plugin/Processor.h"
