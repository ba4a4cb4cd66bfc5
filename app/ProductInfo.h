// The tool's own names: the application title (task-bar entry and failure box caption), the
// product title in the window caption, and the owner notice at the foot of the window.
#pragma once

namespace autoreg {

inline constexpr const char* kApplicationTitle = "远程抄报注册文件更新";
inline constexpr const char* kProductTitle = "远程抄报注册文件更新工具";
inline constexpr const char* kOwnerNotice = "版权所有(C) 示例税务服务中心";

}  // namespace autoreg
