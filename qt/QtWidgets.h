#pragma once
// The widgets every window is built from (qt/widgets/), and the one generic
// builder that turns a WindowDef into them. Nothing here knows a design name.
#include "qt/FormBuilder.h"
#include "qt/widgets/Canvas.h"
#include "qt/widgets/CaptionLabel.h"
#include "qt/widgets/EditBox.h"
#include "qt/widgets/FormWindow.h"
#include "qt/widgets/MessageBox.h"
#include "qt/widgets/PictureButton.h"
#include "qt/widgets/RadioButton.h"
#include "qt/widgets/Style.h"
