#pragma once
// The program's pictures and report layouts (":/pictures/...",
// ":/reports/...") live in the platform library; a program or test that uses
// them calls this first (it does its work once).
void loadProgramResources();
