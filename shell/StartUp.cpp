#include "shell/StartUp.h"

#include "shell/frmAbout.h"

namespace shell {

frmAbout* showStartUpScreen()
{
    auto* about = new frmAbout;
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->show();
    return about;
}

} // namespace shell
