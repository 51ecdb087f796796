/*
 * Moves settings between their file and fSettings; a failed load keeps the current object, while a
 * successful one deletes it, so pointers to it must not be kept.
 */
#include "NewsvaneApp.h"

#include "NewsvaneSettings.h"
#include "SettingsFile.h"

bool NewsvaneApp::LoadSettings(BPath settingsFile, BPath appDir)
{
	NewsvaneSettings* settings = ReadSettingsFile(settingsFile, appDir, fStartDate);
	if (settings == nullptr)
		return false;
	delete fSettings;
	fSettings = settings;
	return true;
}

bool NewsvaneApp::SaveSettings(BPath settingsFile)
{
	return WriteSettingsFile(settingsFile, fSettings);
}
