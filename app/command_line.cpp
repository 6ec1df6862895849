#include "app/command_line.h"

#include "program_version.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

namespace {

const QString kProgramName = QStringLiteral("thalorim-editor");

// Without an application object, Qt's help names the program by a placeholder.
QString helpOf(const QCommandLineParser &parser)
{
    QString help = parser.helpText();
    help.replace(QStringLiteral("<executable_name>"), kProgramName);
    return help;
}

CommandLine refusal(const QCommandLineParser &parser, const QString &reason)
{
    return {CommandLine::Action::RefuseUsage, {}, kProgramName + QStringLiteral(": ") + reason
                                                      + QStringLiteral("\n\n") + helpOf(parser)};
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Edit the party of a Thalorim save state."));
    // "-platform" is one unknown option, not the letters p, l, a, ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Options of our own: Qt's would add --help-all, which needs an application object.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and quit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the program's name and version and quit."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A save state to open, as File > Load does."),
                                 QStringLiteral("[FILE]"));

    if (!parser.parse(arguments))
        return refusal(parser, parser.errorText());
    if (parser.isSet(help))
        return {CommandLine::Action::PrintHelp, {}, helpOf(parser)};
    if (parser.isSet(version))
        return {CommandLine::Action::PrintVersion, {},
                kProgramName + QLatin1Char(' ') + QLatin1String(kProgramVersion) + QLatin1Char('\n')};

    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return refusal(parser, QStringLiteral("Give at most one save state to open."));
    if (files.isEmpty())
        return {};
    // The file dialog hands over absolute paths too; the window keeps this
    // one as its save target.
    return {CommandLine::Action::OpenWindow, QFileInfo(files.constFirst()).absoluteFilePath(), {}};
}

int answerWithoutWindow(const CommandLine &command)
{
    const bool refused = command.action == CommandLine::Action::RefuseUsage;
    std::fputs(command.text.toLocal8Bit().constData(), refused ? stderr : stdout);
    return refused ? kUsageExitStatus : 0;
}
