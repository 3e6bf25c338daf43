#pragma once
// What the main window keeps for filling the slot: the fill chosen, the second photo of a pair, the faces
// found, the date for the caption, and the frame's visibility while a prepared picture is shown.

#include "PhotoCaption.h"
#include "SlotPicture.h"
#include "SubjectPlacement.h"

#include <QImage>
#include <optional>

struct PhotoFillState {
    SlotFill fill = SlotFill::Fit;
    QImage second;                       ///< the right photo of a pair; null until 2枚目を開く
    std::optional<PhotoSubject> subject; ///< the faces of the photo, once found
    std::optional<PhotoSubject> secondSubject;
    bool searching = false;     ///< a thread looks for the faces
    CaptionDate date;           ///< the opened photo's, for 撮影日を入れる
    bool previewing = false;    ///< the view shows the prepared picture
    bool frameWasShown = false; ///< the frame's visibility before the prepared picture was shown
};
