/*
 * Gives the interface's virtual destructor its one out-of-line definition.
 */
#include "ui/StateView.h"

StateView::~StateView() = default;
