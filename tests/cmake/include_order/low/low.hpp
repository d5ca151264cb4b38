// The lower folder: includes nothing of the area.
#pragma once
